// Time per frame of camera tracking: 12 targets, 640x480, one thread and all cores.
//   bench_tracking_speed
// Detection frames describe the frame and match it against every target; followed frames
// run optical flow and a homography refit only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

#include <opencv2/core/utility.hpp>

#include "Scenes.h"
#include "platform/tracking/camera/TargetTracker.h"

using namespace velmora;
using namespace velmora::bench;

namespace {

struct Timing {
    std::vector<double> detection, followed, empty;
};

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

Timing measure(const std::vector<cv::Mat>& targets, const std::vector<cv::Mat>& moving,
               const std::vector<cv::Mat>& empty) {
    TargetTracker tracker;
    for (std::size_t i = 0; i < targets.size(); ++i) tracker.addTarget("t" + std::to_string(i), targets[i]);
    Timing timing;
    std::vector<TargetObservation> changes;
    double seconds = 0;
    auto timed = [&](const cv::Mat& frame) {
        const auto start = std::chrono::steady_clock::now();
        tracker.process(frame, seconds += 1.0 / 30, changes);
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    };
    for (const cv::Mat& frame : moving) {
        const double ms = timed(frame);
        (tracker.lastFrameDetected() ? timing.detection : timing.followed).push_back(ms);
    }
    // Frames without a target: recognition runs on every one of them.
    for (const cv::Mat& frame : empty) timing.empty.push_back(timed(frame));
    return timing;
}

}  // namespace

int main() {
    std::vector<cv::Mat> targets;
    for (const auto& file : targetPhotos()) targets.push_back(readGray(file));
    cv::RNG rng(7);
    std::vector<cv::Mat> backgrounds;
    for (const auto& file : backgroundPhotos()) backgrounds.push_back(readGray(file));

    // One target drifting slowly across a fixed background, as a held print does.
    std::vector<cv::Mat> moving;
    const cv::Mat background = backgroundFrame(backgrounds[4], rng);
    for (int i = 0; i < 300; ++i) {
        View v{20 + 5 * std::sin(i * 0.05), 30, 10 + 0.2 * i, 0.4,
               cv::Point2d(60 * std::sin(i * 0.03), 30 * std::cos(i * 0.04))};
        moving.push_back(render(targets[static_cast<std::size_t>(i / 100)],
                                viewQuad(targets[static_cast<std::size_t>(i / 100)].size(), v), background,
                                {0.5, 2, 90, 0}, rng));
    }
    std::vector<cv::Mat> empty;
    for (int i = 0; i < 200; ++i)
        empty.push_back(degrade(backgroundFrame(backgrounds[static_cast<std::size_t>(i) % backgrounds.size()], rng),
                                {0, 2, 90, 0}, rng));

    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::printf("camera tracking speed, %zu targets, %dx%d\n\n", targets.size(), kFrame.width, kFrame.height);
    std::printf("| threads | frame                         | frames | median ms | p90 ms | goal (median) |\n");
    std::printf("|---------|-------------------------------|--------|-----------|--------|---------------|\n");
    for (const int threads : {1, cores}) {
        cv::setNumThreads(threads);
        measure(targets, {moving.begin(), moving.begin() + 20}, {empty.begin(), empty.begin() + 5});  // warm up
        const Timing t = measure(targets, moving, empty);
        const char* detectionGoal = threads == 1 ? "<= 15 ms" : "<= 8 ms";
        std::printf("| %7d | %-29s | %6zu | %9.2f | %6.2f | %-13s |\n", threads, "detection, target in view",
                    t.detection.size(), percentile(t.detection, 0.5), percentile(t.detection, 0.9), detectionGoal);
        std::printf("| %7d | %-29s | %6zu | %9.2f | %6.2f | %-13s |\n", threads, "detection, no target in view",
                    t.empty.size(), percentile(t.empty, 0.5), percentile(t.empty, 0.9), detectionGoal);
        std::printf("| %7d | %-29s | %6zu | %9.2f | %6.2f | %-13s |\n", threads, "followed (flow + refit)",
                    t.followed.size(), percentile(t.followed, 0.5), percentile(t.followed, 0.9),
                    threads == 1 ? "<= 3 ms" : "");
    }
    return 0;
}
