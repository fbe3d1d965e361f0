#pragma once
// The audio output of the window: SDL2_mixer, one mixer channel per playing voice.
// Sound files are decoded once, on their first play, and kept for the output's life.
#include <map>
#include <string>

#include "platform/audio/Audio.h"

struct Mix_Chunk;

namespace velmora {

struct SdlMixerOptions {
    int frequency = 44100;
    int channels = 2;
    int chunkSize = 1024;
    int voices = 16;  // mixer channels: sounds that can play at once
};

class SdlMixerOutput final : public AudioOutput {
public:
    // Opens the audio device; an Error naming SDL's reason when it cannot.
    explicit SdlMixerOutput(const SdlMixerOptions& options = {});
    ~SdlMixerOutput() override;
    SdlMixerOutput(const SdlMixerOutput&) = delete;
    SdlMixerOutput& operator=(const SdlMixerOutput&) = delete;

    // A file that cannot be decoded is an Error; the voice stays silent.
    void play(const void* voice, const AudioClip& clip) override;
    void stop(const void* voice) override;
    [[nodiscard]] bool isPlaying(const void* voice) const override;

private:
    Mix_Chunk* chunk(const AudioClip& clip);

    std::map<std::string, Mix_Chunk*> chunks_;
    std::map<const void*, int> channels_;  // the channel each voice last played on
};

}  // namespace velmora
