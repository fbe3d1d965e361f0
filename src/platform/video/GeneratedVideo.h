#pragma once
// The test video backend: every file opens, after a set number of polls, as a video
// whose frame n is one solid colour (colourOf(n)); no threads, no files.
#include <set>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/video/Video.h"

namespace velmora {

struct GeneratedVideoOptions {
    VideoInfo info{4, 2, 30.0, 90};
    int openingPolls = 1;  // status checks until a stream is open
};

class GeneratedVideoService : public VideoService {
public:
    explicit GeneratedVideoService(GeneratedVideoOptions options = {}) : options_(options) {}
    std::unique_ptr<VideoStream> open(const std::string& fileName, std::int64_t startFrame, bool loop) override;

    static Color32 colourOf(std::int64_t frame);

    std::set<std::string> missing;    // names that fail to open, as absent files do
    std::vector<std::string> opened;  // every name asked for, in order

private:
    GeneratedVideoOptions options_;
};

}  // namespace velmora
