#pragma once
#include "config/Settings.h"

namespace velmora {
// network.reachability: "auto" reads the machine's interfaces; "none", "carrier" or
// "local" fix the answer.
void declareNetworkSettings(SettingsSchema& schema);
}  // namespace velmora
