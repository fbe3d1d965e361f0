#pragma once
#include "platform/config/Settings.h"
#include "platform/core/Registry.h"

namespace velmora {
// The news area's components: the article downloader and the picture carousels.
void registerNewsComponents(ComponentRegistry& registry);
// news.text_url: the base address of the six article files and pictures;
// gallery.carousel_url and gallery.text_url: the Our Services picture carousel's.
void declareNewsSettings(SettingsSchema& schema);
}  // namespace velmora
