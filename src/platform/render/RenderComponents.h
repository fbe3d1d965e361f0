/*
 * Declares the function that adds the render components to a registry.
 */
#pragma once
#include "platform/core/Registry.h"

namespace velmora {
void registerRenderComponents(ComponentRegistry& registry);
}  // namespace velmora
