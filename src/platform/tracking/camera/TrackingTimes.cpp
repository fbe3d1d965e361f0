#include "platform/tracking/camera/TrackingTimes.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace velmora {

std::vector<TargetSpec> twelveTargets(const std::string& dataDir) {
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(dataDir) / "content/targets")) {
        if (entry.path().extension() == ".jpg") pictures.push_back(entry.path());
    }
    std::sort(pictures.begin(), pictures.end());
    pictures.resize(std::min<std::size_t>(pictures.size(), 12));
    std::vector<TargetSpec> specs;
    for (const auto& p : pictures) specs.push_back({p.stem().string(), p.string()});
    return specs;
}

TrackingTimes timeTracking(const std::vector<TargetSpec>& targets, const std::uint8_t* frames, std::size_t count,
                           cv::Size size) {
    TrackingTimes times;
    for (const bool timed : {false, true}) {
        TargetTracker tracker;
        times.leftOut = tracker.setTargets(targets);
        std::vector<TargetObservation> changes;
        const std::size_t frameBytes = static_cast<std::size_t>(size.area());
        for (std::size_t i = 0; i < count; ++i) {
            // The frames are only read; OpenCV's header wants them writable.
            const cv::Mat frame(size, CV_8UC1, const_cast<std::uint8_t*>(frames + i * frameBytes));
            const auto start = std::chrono::steady_clock::now();
            tracker.process(frame, static_cast<double>(i) / 15, changes);
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (timed) (tracker.lastFrameDetected() ? times.detectionMs : times.followedMs).push_back(ms);
        }
    }
    return times;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace velmora
