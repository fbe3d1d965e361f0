#include "platform/audio/SdlMixerOutput.h"

#include <SDL.h>
#include <SDL_mixer.h>

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <dlfcn.h>
#endif

#include "platform/core/Error.h"

namespace velmora {

namespace {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
void ignoreAlsaMessage(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                       const char* /*format*/, ...) {}
#endif

// ALSA writes each failed device probe to the terminal itself (eight lines where there is
// no sound card); the app says once, in its own words, that it has no sound.
void quietAlsa() {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* alsa = dlopen("libasound.so.2", RTLD_NOW);  // the library SDL opens, kept open for it
    if (alsa == nullptr) return;
    if (auto* setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler")))
        setHandler(ignoreAlsaMessage);
#endif
}

}  // namespace

SdlMixerOutput::SdlMixerOutput(const SdlMixerOptions& options) {
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) throw Error(std::string("audio: ") + SDL_GetError());
    if (Mix_OpenAudio(options.frequency, MIX_DEFAULT_FORMAT, options.channels, options.chunkSize) != 0) {
        const std::string reason = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        throw Error("audio: " + reason);
    }
    Mix_AllocateChannels(options.voices);
}

SdlMixerOutput::~SdlMixerOutput() {
    Mix_HaltChannel(-1);
    for (auto& [path, c] : chunks_) Mix_FreeChunk(c);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Leave SDL as it was found: when nothing else uses it, its own state goes too.
    if (SDL_WasInit(0) == 0) SDL_Quit();
}

Mix_Chunk* SdlMixerOutput::chunk(const AudioClip& clip) {
    auto it = chunks_.find(clip.path);
    if (it != chunks_.end()) return it->second;
    SDL_RWops* file = SDL_RWFromFile(clip.path.c_str(), "rb");
    if (file == nullptr) throw Error("audio: cannot open " + clip.name + ": " + SDL_GetError());
    // The file is closed here, not by the decoder: it leaves it open when it gives up.
    Mix_Chunk* loaded = Mix_LoadWAV_RW(file, 0);
    SDL_RWclose(file);
    if (loaded == nullptr) throw Error("audio: cannot decode " + clip.name + ": " + Mix_GetError());
    chunks_.emplace(clip.path, loaded);
    return loaded;
}

void SdlMixerOutput::play(const void* voice, const AudioClip& clip) {
    stop(voice);
    Mix_Chunk* sound = chunk(clip);
    const int channel = Mix_PlayChannel(-1, sound, 0);
    if (channel < 0) throw Error("audio: no free voice for " + clip.name + ": " + Mix_GetError());
    // Another voice that last used this channel has lost it.
    std::erase_if(channels_, [&](const auto& entry) { return entry.second == channel; });
    channels_[voice] = channel;
}

void SdlMixerOutput::stop(const void* voice) {
    auto it = channels_.find(voice);
    if (it == channels_.end()) return;
    Mix_HaltChannel(it->second);
    channels_.erase(it);
}

bool SdlMixerOutput::isPlaying(const void* voice) const {
    auto it = channels_.find(voice);
    return it != channels_.end() && Mix_Playing(it->second) != 0;
}

}  // namespace velmora
