/*
 * Drives one playback through an explicit state: play() opens the file or resumes the clock
 * according to that state, and onFrame() makes the moves that happen by themselves, from Opening
 * to Playing, or to NotReady on failure, and from Playing to AtEnd. The state stands beside the
 * playback's own status, so code that changes one must keep the other in step.
 */
#include "platform/video/VideoTexturePlayer.h"

#include "platform/core/Engine.h"

namespace velmora {

void VideoTexturePlayer::open() {
    // The playback closes any earlier stream itself, so replaying from AtEnd needs no close first.
    playback_.open(*this, fileName, 0, loop);
    state_ = State::Opening;
}

void VideoTexturePlayer::play() {
    switch (state_) {
        case State::NotReady:
            if (!fileName.empty()) open();
            break;
        case State::Stopped:
        case State::AtEnd:
            open();
            break;
        case State::Paused:
            playback_.start(engine().time());
            state_ = State::Playing;
            break;
        case State::Opening:  // plays as soon as the file is open
        case State::Playing:
            break;
    }
}

void VideoTexturePlayer::pause() {
    // A pause while the file is opening has no effect; the video still plays once ready.
    if (state_ != State::Playing) return;
    playback_.hold(engine().time());
    state_ = State::Paused;
}

void VideoTexturePlayer::stop() {
    // Without this check an unopened player would become Stopped, and the next play would skip the
    // test for an empty name.
    if (state_ == State::NotReady) return;
    // The next play opens the file again, which starts it from position 0.
    playback_.close();
    state_ = State::Stopped;
}

void VideoTexturePlayer::unload() {
    // Closing leaves the texture alone, so the last picture remains until deleteVideoTexture().
    playback_.close();
    state_ = State::NotReady;
}

void VideoTexturePlayer::deleteVideoTexture() { playback_.deleteTexture(targetRenderer); }

void VideoTexturePlayer::onStart() {
    if (autoPlay) play();
}

void VideoTexturePlayer::onFrame() {
    if (state_ == State::Opening || state_ == State::Playing) engine().markActive();
    if (state_ == State::Opening) {
        switch (playback_.poll(*this, targetRenderer)) {
            case VideoPlayback::Status::Ready:
                // The clock starts after the first frame is shown, so time spent opening does not
                // skip any of the video.
                playback_.start(engine().time());
                state_ = State::Playing;
                break;
            case VideoPlayback::Status::Failed:
                // From NotReady, a later play() tries the file again.
                state_ = State::NotReady;
                break;
            default:
                break;
        }
    } else if (state_ == State::Playing && playback_.present(engine().time(), targetRenderer)) {
        // The last frame has been shown by now; leaving Playing stops further calls to present().
        playback_.hold(engine().time());
        state_ = State::AtEnd;
    }
}

void VideoTexturePlayer::onDestroy() { playback_.close(); }

void VideoTexturePlayer::describe(TypeBuilder<VideoTexturePlayer>& t) {
    using S = State;
    t.names<S>({{"NotReady", S::NotReady},
                {"Opening", S::Opening},
                {"Playing", S::Playing},
                {"Paused", S::Paused},
                {"Stopped", S::Stopped},
                {"AtEnd", S::AtEnd}})
        .field("fileName", &VideoTexturePlayer::fileName)
        .field("autoPlay", &VideoTexturePlayer::autoPlay)
        .field("loop", &VideoTexturePlayer::loop)
        .field("targetRenderer", &VideoTexturePlayer::targetRenderer)
        .shows("state", &VideoTexturePlayer::state_)
        .action("play", &VideoTexturePlayer::play)
        .action("pause", &VideoTexturePlayer::pause)
        .action("stop", &VideoTexturePlayer::stop)
        .action("unload", &VideoTexturePlayer::unload)
        .action("deleteVideoTexture", &VideoTexturePlayer::deleteVideoTexture);
}

}  // namespace velmora
