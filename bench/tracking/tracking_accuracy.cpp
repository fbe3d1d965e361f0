// Accuracy of camera tracking on photographs nobody here made (Debian's opencv-doc):
// the box in its scene, synthetic 640x480 frames that show a photograph as a print at a
// known pose over other photographs, target-free frames, and a still print's jitter.
//   bench_tracking_accuracy [frames-per-row]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include <opencv2/core/persistence.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "Scenes.h"
#include "platform/tracking/camera/TargetTracker.h"

using namespace velmora;
using namespace velmora::bench;

namespace {

// 800 pixels for a 640x480 frame, so the two limits below are 16 and 40 pixels.
const double kDiagonal = std::hypot(kFrame.width, kFrame.height);
constexpr double kRightPose = 0.02;   // a pose within 2% of the diagonal at every corner is right
constexpr double kRecognised = 0.05;  // the right target, roughly where it is

// Takes a copy because it sorts. An even count gives the upper of the two middle values, and an
// empty list gives NaN, which the tables print as it is.
double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The box's corners in box_in_scene.png, fitted with SIFT over 73 inliers and checked by eye.
const Quad kBoxInScene{cv::Point2f(118.7f, 161.0f), cv::Point2f(284.9f, 175.1f), cv::Point2f(268.0f, 298.6f),
                       cv::Point2f(89.7f, 272.5f)};

// One line of the results table. The degradation is a function and not a value so that each frame
// draws its own strengths.
struct Row {
    const char* name;
    double minTilt, maxTilt;
    std::function<Degradation(cv::RNG&)> degradation;
    double goal;  // share of frames found, 0: no goal
};

// found and recognised count frames, and a found frame is also a recognised one, the limit being
// wider. wrong counts detections, so one frame can add several.
struct Outcome {
    int frames = 0, found = 0, recognised = 0, wrong = 0;
    std::vector<double> errors;  // of right poses, share of the diagonal
};

// Makes each frame, searches it and scores it in turn. The generator is shared with the other
// rows, so changing the number of frames or the order of draws also changes the frames of later
// rows.
Outcome runRow(const TargetRecognizer& recognizer, const std::vector<cv::Mat>& targets,
               const std::vector<cv::Mat>& backgrounds, const Row& row, int frames, cv::RNG& rng) {
    Outcome o;
    FrameFeatures features;
    for (int i = 0; i < frames; ++i) {
        const int t = rng.uniform(0, static_cast<int>(targets.size()));
        const cv::Mat& picture = targets[static_cast<std::size_t>(t)];
        // Values in braces are evaluated from left to right, so the draws keep a fixed order. The
        // offset starts at zero, as placeInFrame() needs.
        View v{rng.uniform(row.minTilt, row.maxTilt),
               rng.uniform(0.0, 360.0),
               rng.uniform(0.0, 360.0),
               rng.uniform(0.25, 0.6),
               {}};
        const Quad quad = placeInFrame(picture.size(), v, rng);
        const cv::Mat background = backgroundFrame(
            backgrounds[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(backgrounds.size())))], rng);
        const cv::Mat frame = render(picture, quad, background, row.degradation(rng), rng);

        recognizer.describe(frame, features);
        bool right = false, roughly = false;
        for (const Detection& d : recognizer.detectAll(features, frame)) {
            const ReferencePicture& ref = recognizer.target(d.target);
            // Ground truth is in the photograph's pixels; detections in the working size.
            Quad truth = quad;
            // The homography carries the reference's outline from its working size into the frame,
            // where the true corners already are, so the two can be compared directly.
            const double error = cornerError(project(d.homography, ref.outline()), truth) / kDiagonal;
            roughly = roughly || (d.target == t && error <= kRecognised);
            if (d.target == t && error <= kRightPose) {
                right = true;
                o.errors.push_back(error);
            } else {
                // Also reached by the right target when it is off by 2% to 5%: such a detection
                // makes the frame recognised and counts here as well. At 24 pixels, or 3%, both
                // happen.
                ++o.wrong;
            }
        }
        ++o.frames;
        o.found += right;
        o.recognised += roughly;
    }
    return o;
}

// Jitter (RMS over corners of each corner's spread) of a still print, and the mean corner
// error of one moving at `speed` pixels a second, both after smoothing as configured.
struct Steadiness {
    // Both are in pixels of the frame.
    double jitter = 0, lag = 0;
};

// Runs a fresh tracker over five seconds at 30 frames a second. The fixed seed gives runs that
// share picture, background and speed the same noise, so a difference between them comes from the
// options.
Steadiness steadiness(const cv::Mat& picture, const cv::Mat& background, const TrackerOptions& options, double speed) {
    TargetTracker tracker(options);
    tracker.addTarget("still", picture);
    cv::RNG rng(11);
    std::vector<TargetObservation> changes;
    std::vector<Quad> seen;
    double lag = 0;
    int lagFrames = 0;
    for (int i = 0; i < 150; ++i) {
        // The print crosses the frame's middle at 2.5 seconds: at 120 pixels a second it goes from
        // -300 to about +296, and at speed 0 it stays centred.
        const View v{20, 30, 15, 0.4, cv::Point2d(speed * (i / 30.0) - speed * 2.5, 0)};
        const Quad truth = viewQuad(picture.size(), v);
        const cv::Mat frame = render(picture, truth, background, {0.6, 2.5, 85, 0}, rng);
        tracker.process(frame, i / 30.0, changes);
        const auto outline = tracker.outline(0);
        // The first second is left out to let the tracker settle, and so are frames where it
        // reports no outline.
        if (i < 30 || !outline) continue;
        seen.push_back(*outline);
        lag += cornerError(*outline, truth);
        ++lagFrames;
    }
    Steadiness s;
    // A print that was not tracked gives NaN and not a perfect zero, and the division by lagFrames
    // below is avoided.
    if (seen.empty()) return {NAN, NAN};
    double sum = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        cv::Point2d mean(0, 0);
        for (const Quad& q : seen) mean += cv::Point2d(q[c]) / static_cast<double>(seen.size());
        double var = 0;
        for (const Quad& q : seen)
            var += std::pow(cv::norm(cv::Point2d(q[c]) - mean), 2) / static_cast<double>(seen.size());
        sum += var;
    }
    // The root is taken after averaging the corners' variances: 0.04, 0.04, 0.16 and 0.16 average
    // 0.1, giving about 0.32 pixels. For a moving print this would include the motion itself,
    // which is why the table leaves that cell blank.
    s.jitter = std::sqrt(sum / 4);
    s.lag = lag / lagFrames;
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const int frames = argc > 1 ? std::atoi(argv[1]) : 400;
    std::vector<cv::Mat> targets, backgrounds;
    for (const auto& file : targetPhotos()) targets.push_back(readGray(file));
    for (const auto& file : backgroundPhotos()) backgrounds.push_back(readGray(file));
    TrackerOptions options;
    TargetRecognizer recognizer(options.recognizer);
    // Added in list order because the code below treats a detection's target number as an index
    // into targets.
    for (std::size_t i = 0; i < targets.size(); ++i) recognizer.add(targetPhotos()[i], targets[i]);

    std::printf("camera tracking accuracy, %zu targets, photographs from opencv-doc\n\n", targets.size());

    // The box in a real photograph of it.
    {
        const cv::Mat scene = readGray("box_in_scene.png");
        FrameFeatures features;
        recognizer.describe(scene, features);
        // Stays NaN if the box is not detected. A comparison with NaN is false, so the line below
        // then reads MISSED.
        double error = NAN;
        for (const Detection& d : recognizer.detectAll(features, scene)) {
            if (d.target == 0) {
                // The corners are given in pixels of the photograph, while the homography starts
                // from the recogniser's working size. The scaling matrix is applied first and
                // bridges the two.
                error = cornerError(
                    project(d.homography * cv::Matx33d(recognizer.target(0).scale, 0, 0, 0, recognizer.target(0).scale,
                                                       0, 0, 0, 1),
                            {cv::Point2f(0, 0), cv::Point2f(324, 0), cv::Point2f(324, 223), cv::Point2f(0, 223)}),
                    kBoxInScene);
            }
        }
        // This photograph has its own size, so its own diagonal is used and not that of the
        // synthetic frames.
        const double diagonal = std::hypot(scene.cols, scene.rows);
        std::printf("box in box_in_scene.png: worst corner %.1f px = %.2f%% of the diagonal (goal <= 2%%): %s\n\n",
                    error, 100 * error / diagonal, error / diagonal <= 0.02 ? "ok" : "MISSED");
    }

    // The first rows apply no degradation or one kind at a time, to show which of them costs the
    // most; the two mixed rows combine them and carry goals. The goals are only printed: missing
    // one does not change the exit code.
    const std::vector<Row> rows{
        {"clean, tilt 0-30", 0, 30, [](cv::RNG&) { return Degradation{}; }, 0},
        {"blur, tilt 0-30", 0, 30,
         [](cv::RNG& r) {
             return Degradation{r.uniform(0.8, 1.6), 0, 0, 0};
         },
         0},
        {"noise, tilt 0-30", 0, 30,
         [](cv::RNG& r) {
             return Degradation{0, r.uniform(3.0, 8.0), 0, 0};
         },
         0},
        {"jpeg 40-70, tilt 0-30", 0, 30,
         [](cv::RNG& r) {
             return Degradation{0, 0, r.uniform(40, 70), 0};
         },
         0},
        {"occluded 15-30%, tilt 0-30", 0, 30,
         [](cv::RNG& r) {
             return Degradation{0, 0, 0, r.uniform(0.15, 0.3)};
         },
         0},
        {"mixed, tilt 0-30", 0, 30,
         [](cv::RNG& r) {
             // The integer draw is 0 or 1, so about half the frames have no covering patch and the
             // others lose 10% to 20% of the print's box.
             return Degradation{r.uniform(0.0, 1.0), r.uniform(0.0, 4.0), r.uniform(60, 95),
                                r.uniform(0, 2) ? 0.0 : r.uniform(0.1, 0.2)};
         },
         0.97},
        {"mixed, tilt 30-45", 30, 45,
         [](cv::RNG& r) {
             return Degradation{r.uniform(0.0, 1.0), r.uniform(0.0, 4.0), r.uniform(60, 95),
                                r.uniform(0, 2) ? 0.0 : r.uniform(0.1, 0.2)};
         },
         0.90},
    };
    std::printf(
        "synthetic frames: print width 25-60%% of the frame, any roll, right pose = every corner within 2%% of the "
        "diagonal\n");
    std::printf("found: right target, every corner within 2%% of the diagonal; recognised: within 5%%\n");
    std::printf(
        "| frames                       | count | found  | recognised | goal  | other poses | median corner error |\n");
    std::printf(
        "|------------------------------|-------|--------|------------|-------|-------------|---------------------|\n");
    // One generator serves all rows in turn and later the background of the steadiness test, so
    // the frame count given on the command line affects that too.
    cv::RNG rng(2026);
    std::vector<double> allErrors;
    for (const Row& row : rows) {
        const Outcome o = runRow(recognizer, targets, backgrounds, row, frames, rng);
        allErrors.insert(allErrors.end(), o.errors.begin(), o.errors.end());
        char goal[16] = "";
        if (row.goal > 0) std::snprintf(goal, sizeof goal, ">=%.0f%%", 100 * row.goal);
        std::printf("| %-28s | %5d | %5.1f%% | %9.1f%% | %-5s | %11d | %18.3f%% |\n", row.name, o.frames,
                    100.0 * o.found / o.frames, 100.0 * o.recognised / o.frames, goal, o.wrong, 100 * median(o.errors));
    }
    std::printf("median corner error over all right poses: %.3f%% of the diagonal (goal <= 0.5%%)\n\n",
                100 * median(allErrors));

    // Frames without any target: crops of the background photographs and a real street video.
    {
        int detections = 0, count = 0;
        FrameFeatures features;
        // Detections are summed over frames, so two false finds in one frame count twice. The
        // feature buffer is shared between calls.
        auto check = [&](const cv::Mat& frame) {
            recognizer.describe(frame, features);
            detections += static_cast<int>(recognizer.detectAll(features, frame).size());
            ++count;
        };
        // A generator of its own keeps these frames the same whatever number of frames the rows
        // above used.
        cv::RNG frng(99);
        for (int i = 0; i < 500; ++i) {
            check(degrade(backgroundFrame(backgrounds[static_cast<std::size_t>(i) % backgrounds.size()], frng),
                          {frng.uniform(0.0, 1.0), frng.uniform(0.0, 4.0), frng.uniform(60, 95), 0}, frng));
        }
        cv::VideoCapture video(samplePath("vtest.avi"));
        cv::Mat bgr, gray, sized;
        // The 500 crops are already counted, so at most 500 video frames are added. A video that
        // ends early or cannot be opened just leaves a smaller count, which the result line shows.
        while (count < 1000 && video.read(bgr)) {
            cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
            cv::resize(gray, sized, kFrame);
            check(sized);
        }
        std::printf("target-free frames: %d, detections %d (goal 0): %s\n\n", count, detections,
                    detections == 0 ? "ok" : "FALSE POSITIVES");
    }

    // A still print and a moving one, with and without smoothing.
    {
        TrackerOptions raw = options;
        // A cutoff this far above the frame rate in effect turns smoothing off, with every other
        // option left equal.
        raw.smoothingMinCutoff = 1e9;
        const cv::Mat background = backgroundFrame(backgrounds[4], rng);
        const Steadiness rawStill = steadiness(targets[2], background, raw, 0);
        const Steadiness still = steadiness(targets[2], background, options, 0);
        const Steadiness rawMoving = steadiness(targets[2], background, raw, 120);
        const Steadiness moving = steadiness(targets[2], background, options, 120);
        std::printf("| print                | jitter px (goal <= 0.3 smoothed) | mean corner error px |\n");
        std::printf("|----------------------|----------------------------------|----------------------|\n");
        std::printf("| still, raw           | %32.3f | %20.2f |\n", rawStill.jitter, rawStill.lag);
        std::printf("| still, smoothed      | %32.3f | %20.2f |\n", still.jitter, still.lag);
        std::printf("| 120 px/s, raw        | %32s | %20.2f |\n", "", rawMoving.lag);
        std::printf("| 120 px/s, smoothed   | %32s | %20.2f |\n", "", moving.lag);
    }
    return 0;
}
