#pragma once
#include "platform/config/Settings.h"

namespace velmora {
// stats.collector_url: where usage events are posted; empty keeps them on the machine.
void declareStatsSettings(SettingsSchema& schema);
}  // namespace velmora
