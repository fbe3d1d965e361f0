#pragma once
#include "config/Settings.h"
#include "platform/net/CurlWeb.h"

namespace velmora {
// network.reachability: "auto" reads the machine's interfaces; "none", "carrier" or
// "local" fix the answer. network.text_limit_kb and network.picture_limit_kb: the most a
// downloaded text or picture may hold once decoded.
void declareNetworkSettings(SettingsSchema& schema);
// The web client's body limits from the settings; an Error for a limit out of range.
CurlWebOptions curlWebOptionsFrom(const Settings& settings);
}  // namespace velmora
