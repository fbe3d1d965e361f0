/*
 * Declares the call that registers the clip components.
 */
#pragma once
#include "platform/core/Registry.h"

namespace velmora {
void registerClipComponents(ComponentRegistry& registry);
}  // namespace velmora
