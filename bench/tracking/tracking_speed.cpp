// Time per frame of camera tracking at 640x480: 12 and 50 targets on one thread (processor
// time of that thread, so other work on a shared machine does not count), 12 on all cores
// (wall time).
//   bench_tracking_speed
// Detection frames describe the frame and match it against every target; followed frames
// run optical flow and a homography refit only.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include <opencv2/core/utility.hpp>

#include "Scenes.h"
#include "platform/core/Error.h"
#include "platform/tracking/camera/TargetTracker.h"

using namespace velmora;
using namespace velmora::bench;

namespace {

// Renders its frames before any timing starts, then runs three setups of threads and targets over
// them. measure() gives each setup a fresh tracker, feeds it the moving frames and then the
// target-free ones, and afterwards takes the target-free ones through the recognizer stage by
// stage. percentile() reduces each list of milliseconds to the figures of a table row. One-thread
// results are kept, because the stage table is printed from them after the main one.
struct Timing {
    std::vector<double> detection, followed, empty;
    // Frames without a target, stage by stage: features found and described, matched
    // against every target, candidates fitted and checked.
    std::vector<double> features, matching, fits;
};

// Sorts its own copy, so the caller's list keeps its frame order. The index is cut to a whole
// number without interpolation: of 200 values, 0.5 picks element 99 (from 99.5) and 0.9 element
// 179 (from 179.1). An empty list gives 0, so its row still prints.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

Timing measure(const std::vector<cv::Mat>& targets, const std::vector<cv::Mat>& moving,
               const std::vector<cv::Mat>& empty, bool processorTime) {
    TargetTracker tracker;
    for (std::size_t i = 0; i < targets.size(); ++i) tracker.addTarget("t" + std::to_string(i), targets[i]);
    Timing timing;
    std::vector<TargetObservation> changes;
    // Tracker time: it grows by a thirtieth of a second per frame, however long the frame took to
    // process.
    double seconds = 0;
    // Processor time covers the calling thread alone, so it suits only the one-thread setups; the
    // work of helper threads would be missing from it.
    const auto now = [&] {
        return processorTime
                   ? threadMilliseconds()
                   : std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
                         .count();
    };
    auto timed = [&](const cv::Mat& frame) {
        const double start = now();
        tracker.process(frame, seconds += 1.0 / 30, changes);
        return now() - start;
    };
    for (const cv::Mat& frame : moving) {
        // Timed in a statement of its own, because lastFrameDetected() has to be asked after the
        // frame is processed to put its time in the right list.
        const double ms = timed(frame);
        (tracker.lastFrameDetected() ? timing.detection : timing.followed).push_back(ms);
    }
    // Frames without a target: recognition runs on every one of them.
    for (const cv::Mat& frame : empty) timing.empty.push_back(timed(frame));
    const TargetRecognizer& recognizer = tracker.recognizer();
    FrameFeatures features;
    for (const cv::Mat& frame : empty) {
        // The order is fixed: describeFeatures fills features, which the matching and fitting
        // calls then take. Each clock reading ends one stage and starts the next.
        const double start = now();
        recognizer.describeFeatures(frame, features);
        const double described = now();
        recognizer.matchFeatures(features);
        const double matched = now();
        (void)recognizer.detectAll(features, frame);
        timing.features.push_back(described - start);
        timing.matching.push_back(matched - described);
        timing.fits.push_back(now() - matched);
    }
    return timing;
}

// Fifty targets: the twelve and ninths of photographs that neither they nor the
// target-free frames show, so that a frame without a target holds none of the fifty.
// Pieces too plain to be a target are passed over.
std::vector<cv::Mat> fiftyTargets(const std::vector<cv::Mat>& twelve) {
    const std::string skimage = VELMORA_SKIMAGE_DATA, mate = VELMORA_MATE_BACKGROUNDS;
    const std::vector<std::string> photos{skimage + "/hubble_deep_field.jpg",
                                          skimage + "/retina.jpg",
                                          skimage + "/moon.png",
                                          skimage + "/cell.png",
                                          mate + "/abstract/Elephants.jpg",
                                          mate + "/desktop/GreenTraditional.jpg",
                                          mate + "/abstract/Flow.png",
                                          mate + "/abstract/Gulp.png",
                                          samplePath("Blender_Suzanne1.jpg")};
    std::vector<cv::Mat> fifty = twelve;
    // Holds no targets; it serves only to see whether describeTarget throws for a piece.
    const TargetRecognizer probe;
    for (const std::string& path : photos) {
        const cv::Mat photo = readGrayFile(path);
        for (int n = 0; n < 9 && fifty.size() < 50; ++n) {
            // Ninths are counted row by row: n = 5 is column 2, row 1, which in a 640x480
            // photograph starts at (426, 160) and measures 213x160. The divisions round down, so
            // the last column and row stay inside the picture.
            const cv::Rect ninth(n % 3 * photo.cols / 3, n / 3 * photo.rows / 3, photo.cols / 3, photo.rows / 3);
            try {
                (void)probe.describeTarget("piece", photo(ninth));
            } catch (const Error&) {
                continue;
            }
            // The clone gives the piece its own pixels; a plain sub-matrix would keep the whole
            // photograph in memory.
            fifty.push_back(photo(ninth).clone());
        }
    }
    if (fifty.size() < 50) throw Error("too few textured photographs for fifty targets");
    return fifty;
}

}  // namespace

int main() {
    std::vector<cv::Mat> targets;
    for (const auto& file : targetPhotos()) targets.push_back(readGray(file));
    // The fixed seed makes the random draws repeat from run to run.
    cv::RNG rng(7);
    std::vector<cv::Mat> backgrounds;
    for (const auto& file : backgroundPhotos()) backgrounds.push_back(readGray(file));

    // One target drifting slowly across a fixed background, as a held print does.
    std::vector<cv::Mat> moving;
    const cv::Mat background = backgroundFrame(backgrounds[4], rng);
    // Three targets take turns, a hundred frames each: i = 99 still shows target 0 and i = 100
    // shows target 1, so the tracker meets a new target twice on the way.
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

    const std::vector<cv::Mat> fifty = fiftyTargets(targets);

    const int cores = static_cast<int>(std::thread::hardware_concurrency());
    std::printf("camera tracking speed, %dx%d; one thread: processor time, all cores: wall time\n\n", kFrame.width,
                kFrame.height);
    std::printf("| threads | targets | frame                         | frames | median ms | p90 ms | goal (p90) |\n");
    std::printf("|---------|---------|-------------------------------|--------|-----------|--------|------------|\n");
    struct Setup {
        int threads;
        const std::vector<cv::Mat>& targets;
    };
    std::vector<std::pair<std::size_t, Timing>> stages;
    for (const Setup& s : {Setup{1, targets}, Setup{1, fifty}, Setup{cores, targets}}) {
        cv::setNumThreads(s.threads);
        // Decides the clock, the goals and the stage table together. With a single core the third
        // setup counts as one thread too.
        const bool one = s.threads == 1;
        // The tracker and its times are dropped here, so this warms only what outlives the call,
        // such as OpenCV's threads.
        measure(s.targets, {moving.begin(), moving.begin() + 20}, {empty.begin(), empty.begin() + 5}, one);  // warm up
        const Timing t = measure(s.targets, moving, empty, one);
        const char* detectionGoal = one ? "<= 15 ms" : "";
        const auto row = [&](const char* what, const std::vector<double>& ms, const char* goal) {
            std::printf("| %7d | %7zu | %-29s | %6zu | %9.2f | %6.2f | %-10s |\n", s.threads, s.targets.size(), what,
                        ms.size(), percentile(ms, 0.5), percentile(ms, 0.9), goal);
        };
        row("detection, target in view", t.detection, detectionGoal);
        row("detection, no target in view", t.empty, detectionGoal);
        row("followed (flow + refine)", t.followed, one ? "<= 3 ms" : "");
        if (one) stages.push_back({s.targets.size(), t});
    }
    std::printf("\nno target in view, one thread, stage by stage\n\n");
    std::printf("| targets | stage                         | median ms | p90 ms |\n");
    std::printf("|---------|-------------------------------|-----------|--------|\n");
    for (const auto& [count, t] : stages) {
        // Pointers, so the lists in stages are not copied for each row.
        for (const auto& [what, ms] : {std::pair{"features found and described", &t.features},
                                       std::pair{"matched against every target", &t.matching},
                                       std::pair{"candidates fitted and checked", &t.fits}}) {
            std::printf("| %7zu | %-29s | %9.2f | %6.2f |\n", count, what, percentile(*ms, 0.5), percentile(*ms, 0.9));
        }
    }
    return 0;
}
