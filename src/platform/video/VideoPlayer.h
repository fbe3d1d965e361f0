#pragma once
// The engine's video player: plays `file` onto the main texture of `renderer`'s
// material. Preparing opens the video and completes in a later frame, once its first
// frame is decoded; a prepared player starts at once.
#include <cstdint>
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"
#include "platform/render/Render.h"
#include "platform/video/VideoPlayback.h"

namespace velmora {

class VideoPlayer : public Component {
public:
    std::string file;  // under the data folder
    bool loop = false;
    Renderer* renderer = nullptr;  // gets each frame as its material's "_MainTex"

    // Starts opening the video; isPrepared() turns true in a later frame.
    void prepare();
    [[nodiscard]] bool isPrepared() const;
    // Starts or resumes playback; an unprepared player prepares first and plays once
    // ready; a player at the end of its video starts it again.
    void play();
    // Holds the current frame.
    void pause();
    // Ends playback and returns to the start; the video is released until prepared again.
    void stop();
    [[nodiscard]] bool isPlaying() const { return playing_; }
    // Seeks to `frame`: the frame that preparing starts at; a video already opening or
    // prepared is opened afresh there and is prepared again in a later frame.
    void setFrame(std::int64_t frame);
    // The frame last shown; -1 before the first.
    [[nodiscard]] std::int64_t frame() const { return playback_.frameShown(); }

    static void describe(TypeBuilder<VideoPlayer>& t);

protected:
    void onFrame() override;
    void onDestroy() override;

private:
    std::int64_t startFrame_ = 0;
    bool playing_ = false;
    bool playWhenPrepared_ = false;
    bool ended_ = false;
    VideoPlayback playback_;
};

}  // namespace velmora
