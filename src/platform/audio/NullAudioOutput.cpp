/*
 * Keeps a playing flag and a start count per voice in place of sound; a clip never ends by itself.
 */
#include "platform/audio/NullAudioOutput.h"

namespace velmora {

void NullAudioOutput::play(const void* voice, const AudioClip&) {
    // The first play creates the voice's entry; stopping keeps it, so the count survives.
    Voice& v = voices_[voice];
    v.playing = true;
    ++v.starts;
}

void NullAudioOutput::stop(const void* voice) {
    auto it = voices_.find(voice);
    if (it != voices_.end()) it->second.playing = false;
}

bool NullAudioOutput::isPlaying(const void* voice) const {
    auto it = voices_.find(voice);
    return it != voices_.end() && it->second.playing;
}

int NullAudioOutput::starts(const void* voice) const {
    auto it = voices_.find(voice);
    return it == voices_.end() ? 0 : it->second.starts;
}

}  // namespace velmora
