#pragma once
// The video service: opens a video file under the data folder as a stream of decoded
// RGBA frames. The real backend decodes on a thread of its own a few frames ahead; the
// test backend makes frames of known colours on the calling thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Texture.h"

namespace velmora {

struct VideoInfo {
    int width = 0;
    int height = 0;
    double frameRate = 0;         // frames per second
    std::int64_t frameCount = 0;  // 0 when the container does not say
};

struct VideoFrame {
    std::int64_t index = 0;  // frame number from the start of the video
    double time = 0;         // seconds from the start of the video
    Pixels pixels;
};

// One opened video, used from the main thread only.
class VideoStream {
public:
    enum class Status { Opening, Open, Failed };

    virtual ~VideoStream() = default;
    [[nodiscard]] virtual Status status() = 0;
    // Why opening failed, as one line naming the file.
    [[nodiscard]] virtual std::string error() const = 0;
    // Valid once the stream is open.
    [[nodiscard]] virtual VideoInfo info() const = 0;
    // The latest decoded frame due at `position` seconds from the start of the video,
    // dropping the frames before it; none when no new frame is due or decoded yet.
    virtual std::optional<VideoFrame> frameAt(double position) = 0;
    // Every frame up to the end of the video has been handed out.
    [[nodiscard]] virtual bool finished() const = 0;
};

class VideoService {
public:
    virtual ~VideoService() = default;
    // Starts opening `fileName` (a path under the data folder). The stream begins at
    // frame `startFrame`; with `loop` it begins again at frame 0 after the last frame.
    virtual std::unique_ptr<VideoStream> open(const std::string& fileName, std::int64_t startFrame, bool loop) = 0;
};

}  // namespace velmora
