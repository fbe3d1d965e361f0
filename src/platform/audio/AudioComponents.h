/*
 * Declares the call that adds the audio components to a registry.
 */
#pragma once
#include "platform/core/Registry.h"

namespace velmora {
void registerAudioComponents(ComponentRegistry& registry);
}  // namespace velmora
