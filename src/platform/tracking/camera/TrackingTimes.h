#pragma once
// How long the tracker takes a camera frame, for the benchmarks that set the page's tracker
// beside the desktop's: the same frames through the same targets on each, played through a
// tracking worker as a camera's are (on a thread of its own, with OpenCV's helpers), timed
// frame by frame on the wall clock and split into detection frames and followed ones.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/tracking/camera/TargetTracker.h"
#include "platform/tracking/camera/TrackingWorker.h"

namespace velmora {

struct TrackingTimes {
    std::vector<double> detectionMs, followedMs;
    std::vector<std::string> leftOut;  // targets that could not be used, one line each
};

// The first twelve reference pictures of the data folder's content/targets/ by name.
std::vector<TargetSpec> twelveTargets(const std::string& dataDir);

// `count` 8-bit grey frames of `size` end to end, taken at 15 a second, through a tracking
// worker of `targets`: once to warm up, then through a fresh one, timed. Nothing here
// blocks: the caller polls finished(), so that a page's main thread stays free for the
// threads its worker starts. The frames must outlive the replay.
class TrackingReplay {
public:
    TrackingReplay(std::vector<TargetSpec> targets, const std::uint8_t* frames, std::size_t count, cv::Size size);

    // True once the timed pass is over; rethrows a failure of the worker.
    bool finished();
    // The timed pass's figures; complete once finished().
    [[nodiscard]] TrackingTimes times();

private:
    void start();

    std::vector<TargetSpec> targets_;
    const std::uint8_t* frames_;
    std::size_t count_;
    cv::Size size_;
    bool timed_ = false;
    std::unique_ptr<TrackingWorker> worker_;
    std::vector<TargetObservation> changes_;
    std::mutex mutex_;  // the times, written on the worker
    TrackingTimes times_;
};

double median(std::vector<double> values);

}  // namespace velmora
