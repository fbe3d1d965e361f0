#pragma once
// Every area's component types and settings keys, gathered for the app's hosts.
#include "platform/config/Settings.h"
#include "platform/core/Registry.h"

namespace velmora {

void registerAllComponents(ComponentRegistry& registry);
void declareAllSettings(SettingsSchema& schema);

}  // namespace velmora
