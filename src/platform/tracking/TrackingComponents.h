/*
 * Declares the call that adds the tracking components to a registry.
 */
#pragma once
#include "platform/core/Registry.h"

namespace velmora {
void registerTrackingComponents(ComponentRegistry& registry);
}  // namespace velmora
