/*
 * Adds the three news components to the registry, so that scenes can use them, and declares the
 * settings for their download addresses, each checked by the same scheme test.
 */
#include "news/NewsComponents.h"

#include "news/ArticleStreamer.h"
#include "news/ContentStreamer.h"
#include "news/DownloadArticles.h"

namespace velmora {

void registerNewsComponents(ComponentRegistry& registry) {
    registry.add<DownloadArticles>();
    registry.add<ArticleStreamer>();
    registry.add<ContentStreamer>();
}

namespace {

// Downloads come from a web server or, by default, from the embedded content.
std::string downloadAddress(const std::string& value) {
    for (const char* scheme : {"http://", "https://", "file://"}) {
        if (value.starts_with(scheme)) return {};
    }
    return "must start with http://, https:// or file://";
}

}  // namespace

void declareNewsSettings(SettingsSchema& schema) {
    schema.text("news.text_url", "base address of the article files and pictures 1 to 6", downloadAddress);
    schema.text("gallery.carousel_url", "base address of the Our Services carousel's pictures 0.jpg, 1.jpg, ...",
                downloadAddress);
    schema.text("gallery.text_url", "whole address of the Our Services carousel's caption file", downloadAddress);
}

}  // namespace velmora
