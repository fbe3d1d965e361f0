#pragma once
// The frame record (--frame-stats): one CSV line per frame with its duration and the time
// of each part, in milliseconds, whether it was drawn, and the megabytes of decoded pictures
// held against their budget after it. Owns the file it writes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "platform/core/Engine.h"

namespace velmora {

class FrameRecord {
public:
    // An empty path records nothing; a file that cannot be written is an Error.
    explicit FrameRecord(const std::string& path);
    void add(std::uint64_t frame, const Engine::StepTimes& times, double drawSeconds, bool drawn,
             std::size_t pictureBytes);

private:
    std::ofstream out_;
};

}  // namespace velmora
