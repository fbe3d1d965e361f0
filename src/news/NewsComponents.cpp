#include "news/NewsComponents.h"

#include "news/DownloadArticles.h"

namespace velmora {

void registerNewsComponents(ComponentRegistry& registry) { registry.add<DownloadArticles>(); }

void declareNewsSettings(SettingsSchema& schema) {
    schema.text("news.text_url", "base address of the article files and pictures 1 to 6",
                [](const std::string& value) -> std::string {
                    for (const char* scheme : {"http://", "https://", "file://"}) {
                        if (value.starts_with(scheme)) return {};
                    }
                    return "must start with http://, https:// or file://";
                });
}

}  // namespace velmora
