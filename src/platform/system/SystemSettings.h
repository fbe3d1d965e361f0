#pragma once
#include "platform/config/Settings.h"

namespace velmora {
// system.url_opener: the command that opens addresses (a program name looked up on PATH,
// or a path); it gets the address as its one argument.
void declareSystemSettings(SettingsSchema& schema);
}  // namespace velmora
