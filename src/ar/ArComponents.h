#pragma once
#include "platform/core/Registry.h"

namespace velmora {
// The AR scene's target controllers and shows.
void registerArComponents(ComponentRegistry& registry);
}  // namespace velmora
