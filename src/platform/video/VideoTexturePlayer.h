#pragma once
// The video-to-texture player: plays a video file into a texture of its own and shows
// it as the main texture of its target renderer's material.
//
//   play    not ready: opens `fileName` (nothing when it is empty) and plays once open;
//           at end: plays from the start; paused: resumes; playing: carries on;
//           stopped: opens the file again.
//   stop    pauses, rewinds to the start and marks the player stopped.
//   unload  releases the opened video; the player is not ready.
//   deleteVideoTexture  destroys the texture that frames are decoded into.
#include <memory>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"
#include "platform/render/Render.h"
#include "platform/video/VideoPlayback.h"

namespace velmora {

class VideoTexturePlayer : public Component {
public:
    enum class State { NotReady, Opening, Playing, Paused, Stopped, AtEnd };

    std::string fileName;   // the video it opens, under the data folder
    bool autoPlay = false;  // opens and plays the file at start-up
    bool loop = false;
    Renderer* targetRenderer = nullptr;  // gets each frame as its material's "_MainTex"

    void play();
    void pause();
    void stop();
    void unload();
    void deleteVideoTexture();

    [[nodiscard]] State state() const { return state_; }
    // The texture frames are decoded into; none before the first frame or once deleted.
    [[nodiscard]] const TexturePtr& texture() const { return playback_.texture(); }

    static void describe(TypeBuilder<VideoTexturePlayer>& t);

protected:
    void onStart() override;
    void onFrame() override;
    void onDestroy() override;

private:
    void open();

    State state_ = State::NotReady;
    VideoPlayback playback_;
};

}  // namespace velmora
