#pragma once
// One video played against the engine's frame clock: opens a stream through the video
// service, keeps the playback position, and presents the frame due at that position
// into a texture of its own, which it hands to a renderer's "_MainTex".
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/Texture.h"
#include "platform/render/Render.h"
#include "platform/video/Video.h"

namespace velmora {

class Component;

class VideoPlayback {
public:
    enum class Status { Closed, Opening, Ready, Failed };

    // Starts opening `fileName` at `startFrame` for `owner`; Ready once its first frame
    // is shown, in a later frame at the soonest.
    void open(const Component& owner, const std::string& fileName, std::int64_t startFrame, bool loop);
    // Releases the stream and its decoding; the texture stays.
    void close();
    // Main thread, once per frame: moves an opening stream on, showing its first frame
    // on `target` once it is decoded. A failure is written once to `owner`'s log, and
    // the stream is released.
    Status poll(const Component& owner, Renderer* target);
    [[nodiscard]] Status status() const { return status_; }

    // The clock: `start` runs it from the current position, `hold` keeps the position.
    void start(double now);
    void hold(double now);
    [[nodiscard]] bool running() const { return running_; }
    // Shows the frame due at `now` on `target` (if any). True once the stream has handed
    // out its last frame and no loop brings it back.
    bool present(double now, Renderer* target);

    [[nodiscard]] const TexturePtr& texture() const { return texture_; }
    // Drops the texture, and takes it off `target`'s material if it is still there.
    void deleteTexture(Renderer* target);
    [[nodiscard]] std::int64_t frameShown() const { return frameShown_; }

private:
    [[nodiscard]] double position(double now) const;
    void show(VideoFrame frame, Renderer* target);

    std::unique_ptr<VideoStream> stream_;
    std::string fileName_;
    std::int64_t startFrame_ = 0;
    std::uint64_t openedInFrame_ = 0;
    Status status_ = Status::Closed;
    double startPosition_ = 0;  // seconds into the video when the clock last started
    double startedAt_ = 0;      // engine time of that start
    bool running_ = false;
    TexturePtr texture_;
    std::int64_t frameShown_ = -1;
};

}  // namespace velmora
