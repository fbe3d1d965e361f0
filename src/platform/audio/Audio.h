#pragma once
// Audio sources play one clip at a time through the audio service; a source asked for a
// new clip while one plays switches to it.
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

// A sound file under the data folder; the audio service decodes it on first play.
struct AudioClip {
    std::string name;  // file name, as transcripts show it
    std::string path;  // absolute path
};
using AudioClipPtr = std::shared_ptr<AudioClip>;

// Scenes name a clip by its path under the data folder; a missing file stops the load.
template <>
struct FieldCodec<AudioClipPtr> {
    static AudioClipPtr read(const nlohmann::json& value, FieldContext& context);
    static std::string print(const AudioClipPtr& value) { return value ? value->name : "none"; }
    static std::string schema() { return R"({"type": ["string", "null"], "description": "sound file (WAV) under the data folder"})"; }
    static SceneObject* objectAt(const AudioClipPtr&, std::size_t) { return nullptr; }
};

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Starts `clip` from its beginning on voice `voice`, replacing what that voice played.
    virtual void play(const void* voice, const AudioClip& clip) = 0;
    virtual void stop(const void* voice) = 0;
    [[nodiscard]] virtual bool isPlaying(const void* voice) const = 0;
};

class AudioSource : public Component {
public:
    AudioClipPtr clip;
    bool playOnEnable = false;

    // Plays `clip` from its start (nothing without a clip).
    void play();
    void stop();
    [[nodiscard]] bool isPlaying() const;

    static void describe(TypeBuilder<AudioSource>& t);

protected:
    void onEnable() override;
    void onDisable() override;
};

}  // namespace velmora
