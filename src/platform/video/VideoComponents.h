/*
 * Declares the one function that registers the video components.
 */
#pragma once
#include "platform/core/Registry.h"

namespace velmora {
void registerVideoComponents(ComponentRegistry& registry);
}  // namespace velmora
