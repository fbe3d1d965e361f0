/*
 * Turns play, pause, stop and seek requests into calls on one playback. A play that comes before
 * the video is ready is remembered in playWhenPrepared_, and onFrame() carries it out: it polls an
 * opening video, starts the clock once the first frame is shown, and then presents frames until
 * the stream reports its end.
 */
#include "platform/video/VideoPlayer.h"

#include "platform/core/Engine.h"

namespace velmora {

void VideoPlayer::prepare() {
    const auto status = playback_.status();
    if (status == VideoPlayback::Status::Opening || status == VideoPlayback::Status::Ready) return;
    playback_.open(*this, file, startFrame_, loop);
}

bool VideoPlayer::isPrepared() const { return playback_.status() == VideoPlayback::Status::Ready; }

void VideoPlayer::play() {
    if (ended_) {
        // The end mark is cleared and the wish to play set before the seek, which keeps that wish
        // and reopens the video at frame 0; onFrame() then starts it.
        ended_ = false;
        playWhenPrepared_ = true;
        setFrame(0);
        return;
    }
    if (!isPrepared()) {
        playWhenPrepared_ = true;
        prepare();
        return;
    }
    playback_.start(engine().time());
    playing_ = true;
}

void VideoPlayer::pause() {
    playback_.hold(engine().time());
    playing_ = false;
    // Drops a waiting play too, so a video paused while opening becomes prepared but stays still.
    playWhenPrepared_ = false;
}

void VideoPlayer::stop() {
    playback_.close();
    playing_ = false;
    ended_ = false;
    playWhenPrepared_ = false;
    startFrame_ = 0;
}

void VideoPlayer::setFrame(std::int64_t frame) {
    startFrame_ = frame < 0 ? 0 : frame;
    if (playback_.status() == VideoPlayback::Status::Closed || playback_.status() == VideoPlayback::Status::Failed) {
        return;
    }
    // Seeking opens the video afresh at that frame; playback resumes once it is shown.
    playWhenPrepared_ = playWhenPrepared_ || playing_;
    // Cleared only after the line above has read it; otherwise a seek during playback would not
    // resume.
    playing_ = false;
    playback_.open(*this, file, startFrame_, loop);
}

void VideoPlayer::onFrame() {
    if (playing_ || playback_.status() == VideoPlayback::Status::Opening) engine().markActive();
    if (playback_.status() == VideoPlayback::Status::Opening) {
        if (playback_.poll(*this, renderer) == VideoPlayback::Status::Ready && playWhenPrepared_) {
            playWhenPrepared_ = false;
            playback_.start(engine().time());
            playing_ = true;
        }
    } else if (playing_ && playback_.present(engine().time(), renderer)) {
        // The playback stays Ready with its stream held; only the clock stops.
        playback_.hold(engine().time());
        playing_ = false;
        ended_ = true;
    }
}

void VideoPlayer::onDestroy() { playback_.close(); }

void VideoPlayer::describe(TypeBuilder<VideoPlayer>& t) {
    t.field("file", &VideoPlayer::file)
        .field("loop", &VideoPlayer::loop)
        .field("renderer", &VideoPlayer::renderer)
        .shows("playing", &VideoPlayer::playing_)
        .action("prepare", &VideoPlayer::prepare)
        .action("play", &VideoPlayer::play)
        .action("pause", &VideoPlayer::pause)
        .action("stop", &VideoPlayer::stop);
}

}  // namespace velmora
