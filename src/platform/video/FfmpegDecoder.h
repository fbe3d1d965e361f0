#pragma once
// Decodes one video file, or a capture device such as a V4L2 camera, frame by frame into
// RGBA pixels, on the calling thread.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/video/Video.h"

namespace velmora {

// What a video may ask of the decoder: past these it is refused, before its frames cost
// memory (4096 x 4096 RGBA is 64 MB a frame) or time (each frame due is decoded).
inline constexpr std::int64_t kMostVideoPixels = 4096 * 4096;
inline constexpr double kMostFrameRate = 240;

class FfmpegDecoder {
public:
    // A capture device to read `path` through instead of a file.
    struct Device {
        std::string input;                           // "video4linux2" for a /dev/videoN camera
        std::map<std::string, std::string> options;  // the input's own, e.g. "video_size"
    };

    // Opens `path`; an Error naming `name` when it is missing, unreadable, has no decodable
    // video stream or asks for more than the limits above (a frame that grows past them
    // later ends the video there).
    FfmpegDecoder(const std::string& path, const std::string& name, const Device& device = {});
    FfmpegDecoder(const FfmpegDecoder&) = delete;
    FfmpegDecoder& operator=(const FfmpegDecoder&) = delete;
    ~FfmpegDecoder();

    [[nodiscard]] const VideoInfo& info() const;
    // The next frame in order; none at the end of the video.
    std::optional<VideoFrame> next();
    // The next call to next() returns `frame`, or the first frame after it.
    void seek(std::int64_t frame);

private:
    struct Codec;
    std::unique_ptr<Codec> codec_;
};

}  // namespace velmora
