/*
 * Registers the audio source, the one component of the audio area.
 */
#include "platform/audio/AudioComponents.h"

#include "platform/audio/Audio.h"

namespace velmora {

void registerAudioComponents(ComponentRegistry& registry) { registry.add<AudioSource>(); }

}  // namespace velmora
