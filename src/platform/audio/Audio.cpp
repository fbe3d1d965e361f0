/*
 * Connects scene audio sources to the audio service. The source passes its own address as the
 * voice, so each source has one voice, and play, stop and isPlaying all refer to that same one.
 */
#include "platform/audio/Audio.h"

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Error.h"

namespace velmora {

AudioClipPtr FieldCodec<AudioClipPtr>::read(const nlohmann::json& value, FieldContext& context) {
    // Null is a valid choice and means no clip, which play() then ignores.
    if (value.is_null()) return nullptr;
    if (!value.is_string()) throw Error("expected a sound file's path, found " + value.dump());
    const auto name = value.get<std::string>();
    return std::make_shared<AudioClip>(AudioClip{name, context.assetPath(name)});
}

void AudioSource::play() {
    if (clip) service<AudioOutput>().play(this, *clip);
}

void AudioSource::stop() { service<AudioOutput>().stop(this); }

bool AudioSource::isPlaying() const { return service<AudioOutput>().isPlaying(this); }

void AudioSource::onEnable() {
    if (playOnEnable) play();
}

// A hidden source falls silent, as it does when its object is deactivated.
void AudioSource::onDisable() {
    // Looks the output up with find because there may be none when a source is disabled, and then
    // there is nothing to silence.
    if (AudioOutput* output = engine().services().find<AudioOutput>()) output->stop(this);
}

void AudioSource::describe(TypeBuilder<AudioSource>& t) {
    t.field("clip", &AudioSource::clip).field("playOnEnable", &AudioSource::playOnEnable);
}

}  // namespace velmora
