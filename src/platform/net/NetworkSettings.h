#pragma once
#include <cstddef>

#include "platform/config/Settings.h"

namespace velmora {
// network.reachability: "auto" reads the machine's interfaces; "none", "carrier" or
// "local" fix the answer. network.text_limit_kb and network.picture_limit_kb: the most a
// downloaded text or picture may hold once decoded (a longer text is cut there).
void declareNetworkSettings(SettingsSchema& schema);
// The most a downloaded body may hold once decoded, by its kind; every web backend keeps to them.
struct BodyLimits {
    std::size_t maxTextBytes = 256u << 10;
    std::size_t maxPictureBytes = 16u << 20;
};
// The body limits from the settings; an Error for a limit out of range.
BodyLimits bodyLimitsFrom(const Settings& settings);
}  // namespace velmora
