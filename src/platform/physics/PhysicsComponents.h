/*
 * Declares the function that adds the physics components to a registry.
 */
#pragma once
#include "platform/core/Registry.h"

namespace velmora {
void registerPhysicsComponents(ComponentRegistry& registry);
}  // namespace velmora
