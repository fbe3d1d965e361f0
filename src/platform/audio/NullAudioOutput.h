#pragma once
// The audio output of the headless runner and the tests: nothing is heard. A voice plays
// from its start until it is stopped, and every start is counted.
#include <map>

#include "platform/audio/Audio.h"

namespace velmora {

class NullAudioOutput final : public AudioOutput {
public:
    void play(const void* voice, const AudioClip& clip) override;
    void stop(const void* voice) override;
    [[nodiscard]] bool isPlaying(const void* voice) const override;

    // How often `voice` was started from its beginning.
    [[nodiscard]] int starts(const void* voice) const;

private:
    struct Voice {
        bool playing = false;
        int starts = 0;
    };
    std::map<const void*, Voice> voices_;
};

}  // namespace velmora
