#pragma once
#include "platform/core/Registry.h"

namespace velmora {
// Registers the app shell's components: menu, scene flow, notices, carousels, link actions.
void registerShellComponents(ComponentRegistry& registry);
}  // namespace velmora
