#pragma once
// The real video backend: each stream decodes on a thread of its own, a few frames
// ahead of playback, into a small bounded queue.
#include <string>

#include "platform/video/Video.h"

namespace velmora {

struct FfmpegVideoOptions {
    std::string dataDir;   // file names are taken under this folder
    int queuedFrames = 4;  // decoded frames held ahead of playback
    // The main thread waits for opening and for each due frame, so that what is shown
    // depends on the frame clock alone (the headless runner, tests); a window never waits.
    bool waitForFrames = false;
};

class FfmpegVideoService : public VideoService {
public:
    explicit FfmpegVideoService(FfmpegVideoOptions options) : options_(std::move(options)) {}
    std::unique_ptr<VideoStream> open(const std::string& fileName, std::int64_t startFrame, bool loop) override;

private:
    FfmpegVideoOptions options_;
};

}  // namespace velmora
