#pragma once
// How long the tracker takes a camera frame, for the benchmarks that set the page's tracker
// beside the desktop's: the same frames through the same targets on each, timed frame by
// frame on the wall clock and split into detection frames and followed ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/tracking/camera/TargetTracker.h"

namespace velmora {

struct TrackingTimes {
    std::vector<double> detectionMs, followedMs;
    std::vector<std::string> leftOut;  // targets that could not be used, one line each
};

// The first twelve reference pictures of the data folder's content/targets/ by name.
std::vector<TargetSpec> twelveTargets(const std::string& dataDir);

// `count` 8-bit grey frames of `size` end to end, taken at 15 a second, through a tracker
// of `targets`: once to warm up, then once timed afresh.
TrackingTimes timeTracking(const std::vector<TargetSpec>& targets, const std::uint8_t* frames, std::size_t count,
                           cv::Size size);

double median(std::vector<double> values);

}  // namespace velmora
