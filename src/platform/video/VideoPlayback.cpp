/*
 * Carries one stream from opening to its last frame: open() gets it from the service, poll() waits
 * for its first frame, and present() then turns engine time into a position and shows the frame
 * due there. The position is a base plus the time run since the clock started, so holding just
 * folds the elapsed time into the base. The texture outlives the streams and is updated in place.
 */
#include "platform/video/VideoPlayback.h"

#include "platform/core/Component.h"
#include "platform/core/Engine.h"

namespace velmora {

void VideoPlayback::open(const Component& owner, const std::string& fileName, std::int64_t startFrame, bool loop) {
    close();
    stream_ = owner.service<VideoService>().open(fileName, startFrame, loop);
    openedInFrame_ = owner.engine().frame();
    fileName_ = fileName;
    startFrame_ = startFrame;
    startPosition_ = 0;
    frameShown_ = -1;
    status_ = Status::Opening;
}

void VideoPlayback::close() {
    stream_.reset();
    status_ = Status::Closed;
    running_ = false;
}

VideoPlayback::Status VideoPlayback::poll(const Component& owner, Renderer* target) {
    // Closed and Failed have no stream, so returning here also keeps the code below from using a
    // null one.
    if (status_ != Status::Opening || owner.engine().frame() <= openedInFrame_) return status_;
    switch (stream_->status()) {
        case VideoStream::Status::Opening:
            break;
        case VideoStream::Status::Failed:
            owner.log(owner.typeName() + ": " + stream_->error());
            stream_.reset();
            status_ = Status::Failed;
            break;
        case VideoStream::Status::Open:
            // Worked out only now because the frame rate is valid once the stream is open; frame
            // 60 at 30 per second gives 2.0.
            startPosition_ = static_cast<double>(startFrame_) / stream_->info().frameRate;
            if (auto first = stream_->frameAt(startPosition_)) {
                show(std::move(*first), target);
                status_ = Status::Ready;
            }
            break;
    }
    return status_;
}

void VideoPlayback::start(double now) {
    // A repeated start must not move startedAt_, or the time already run would be lost.
    if (running_) return;
    startedAt_ = now;
    running_ = true;
}

void VideoPlayback::hold(double now) {
    if (!running_) return;
    startPosition_ = position(now);
    running_ = false;
}

double VideoPlayback::position(double now) const { return startPosition_ + (running_ ? now - startedAt_ : 0.0); }

bool VideoPlayback::present(double now, Renderer* target) {
    if (status_ != Status::Ready) return false;
    if (auto frame = stream_->frameAt(position(now))) show(std::move(*frame), target);
    return stream_->finished();
}

void VideoPlayback::show(VideoFrame frame, Renderer* target) {
    if (texture_) {
        texture_->update(std::move(frame.pixels));
    } else {
        texture_ = std::make_shared<Texture>(fileName_, std::move(frame.pixels));
    }
    frameShown_ = frame.index;
    if (target) target->material().setTexture("_MainTex", texture_);
}

void VideoPlayback::deleteTexture(Renderer* target) {
    if (!texture_) return;
    if (target) {
        Material& material = target->material();
        auto it = material.textures.find("_MainTex");
        // A texture that other code has since put on the material is left there.
        if (it != material.textures.end() && it->second == texture_) material.textures.erase(it);
    }
    texture_.reset();
}

}  // namespace velmora
