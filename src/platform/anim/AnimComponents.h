/*
 * Declares the single call that makes the animation components known to a registry.
 */
#pragma once
#include "platform/core/Registry.h"

namespace velmora {
void registerAnimComponents(ComponentRegistry& registry);
}  // namespace velmora
