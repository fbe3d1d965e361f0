// How the tracker behaves over time, on 30 fps takes with the truth known every frame:
// a print held still, panned, shaken with motion blur (a half-frame and a whole-frame
// shutter), slid out of view, cut away from, covered for good, covered for a moment and
// swept across by a hand. It reports what a visitor sees: how soon the content goes once the print is gone, found/lost cycles while
// the print stays in view, how far the drawn outline lags and how much it shakes.
//   bench_tracking_temporal [targets]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include <opencv2/imgproc.hpp>

#include "Scenes.h"
#include "platform/tracking/camera/TargetTracker.h"

using namespace velmora;
using namespace velmora::bench;

namespace {

constexpr double kFps = 30;
constexpr double kPi = 3.14159265358979323846;
constexpr int kSettle = 45;  // frames held still before a sequence's event

// What the camera shows in one frame, and what the tracker should say about it.
struct Shot {
    View view{20, 30, 15, 0.4, {}};
    cv::Point2d velocity;     // of the print in the frame, pixels a second: the motion blur
    double exposure = 0.5;    // of a frame's time: how far the print moves while it is taken
    bool shown = true;        // the print is in the picture at all
    bool cutAway = false;     // the camera looks at something else
    double coveredShare = 0;  // of the print's box, from the left, by a hand
    enum class Expect { Found, Lost, Bridge } expect = Expect::Found;
};

struct Take {
    const char* name;
    int frames;
    std::function<Shot(int frame)> shot;
    bool bridging = false;  // a brief occlusion the content should stay through
};

Shot still(int) { return {}; }

Shot pan(int i) {
    const double t = i / kFps, w = 2 * kPi * 0.25;
    Shot s;
    s.view.offset = {150 * std::sin(w * t), 40 * std::sin(2 * w * t)};
    s.velocity = {150 * w * std::cos(w * t), 80 * w * std::cos(2 * w * t)};
    return s;
}

// A 4 Hz hand shake: 20 px across, 12 px up and down, 3 degrees of roll.
Shot shake(int i) {
    const double t = i / kFps, w = 2 * kPi * 4;
    Shot s;
    s.view.offset = {20 * std::sin(w * t), 12 * std::sin(w * t + 1)};
    s.view.rollDegrees += 3 * std::sin(w * t + 2);
    s.velocity = {20 * w * std::cos(w * t), 12 * w * std::cos(w * t + 1)};
    return s;
}

// The same in dim light: the shutter stays open for the whole frame.
Shot longShake(int i) {
    Shot s = shake(i);
    s.exposure = 1;
    return s;
}

// Slides out to the right at 900 px/s once settled; lost from the frame where less than half shows.
Shot leave(int i) {
    Shot s;
    if (i < kSettle) return s;
    s.view.offset.x = 30.0 * (i - kSettle);
    s.velocity = {900, 0};
    return s;
}

Shot cut(int i) {
    Shot s;
    if (i >= kSettle) {
        s.cutAway = true;
        s.shown = false;
        s.expect = Shot::Expect::Lost;
    }
    return s;
}

Shot covered(int i) {
    Shot s;
    if (i >= kSettle) {
        s.coveredShare = 1.2;
        s.expect = Shot::Expect::Lost;
    }
    return s;
}

// A hand passes over the whole print for two frames (67 ms).
Shot briefCover(int i) {
    Shot s;
    if (i >= kSettle && i < kSettle + 2) {
        s.coveredShare = 1.2;
        s.expect = Shot::Expect::Bridge;
    }
    return s;
}

// A hand's edge sweeps in over half the print and out again over 12 frames.
Shot sweep(int i) {
    Shot s;
    const int k = i - kSettle;
    if (k >= 0 && k < 12) {
        s.coveredShare = 0.5 * std::sin(kPi * (k + 0.5) / 12);
        s.expect = Shot::Expect::Bridge;
    }
    return s;
}

double insideShare(const Quad& q) {
    const std::vector<cv::Point2f> poly(q.begin(), q.end());
    const std::vector<cv::Point2f> frame{{0, 0},
                                         {static_cast<float>(kFrame.width), 0},
                                         {static_cast<float>(kFrame.width), static_cast<float>(kFrame.height)},
                                         {0, static_cast<float>(kFrame.height)}};
    std::vector<cv::Point2f> inside;
    const double area = std::abs(cv::contourArea(poly));
    return area > 0 ? cv::intersectConvexConvex(poly, frame, inside) / area : 0;
}

// Blur along the motion over the exposure.
void motionBlur(cv::Mat& frame, cv::Point2d velocity, double exposure) {
    const cv::Point2d path = velocity * (exposure / kFps);
    const int length = static_cast<int>(std::ceil(cv::norm(path)));
    if (length < 2) return;
    const int side = 2 * length + 1;
    cv::Mat kernel = cv::Mat::zeros(side, side, CV_32F);
    const cv::Point2d c(length, length), h = path * 0.5;
    cv::line(kernel, cv::Point(cvRound(c.x - h.x), cvRound(c.y - h.y)),
             cv::Point(cvRound(c.x + h.x), cvRound(c.y + h.y)), cv::Scalar(1), 1, cv::LINE_AA);
    kernel /= cv::sum(kernel)[0];
    cv::filter2D(frame, frame, -1, kernel);
}

cv::Mat drawShot(const cv::Mat& picture, const Shot& s, const Quad& truth, const cv::Mat& background,
                 const cv::Mat& elsewhere, const cv::Mat& hand, cv::RNG& rng) {
    cv::Mat frame = s.cutAway ? elsewhere.clone() : background.clone();
    if (s.shown)
        cv::warpPerspective(
            picture, frame,
            cv::getPerspectiveTransform(
                std::array<cv::Point2f, 4>{cv::Point2f(0, 0), cv::Point2f(picture.cols, 0),
                                           cv::Point2f(picture.cols, picture.rows), cv::Point2f(0, picture.rows)}
                    .data(),
                truth.data()),
            kFrame, cv::INTER_AREA, cv::BORDER_TRANSPARENT);
    if (s.coveredShare > 0) {
        const cv::Rect box = cv::boundingRect(std::vector<cv::Point2f>(truth.begin(), truth.end()));
        const int margin = static_cast<int>(box.width * std::max(0.0, s.coveredShare - 1) / 2);
        cv::Rect cover(box.x - margin, box.y - margin,
                       static_cast<int>(box.width * std::min(1.0, s.coveredShare)) + 2 * margin,
                       box.height + 2 * margin);
        cover &= cv::Rect(0, 0, kFrame.width, kFrame.height);
        hand(cv::Rect(0, 0, cover.width, cover.height)).copyTo(frame(cover));
    }
    motionBlur(frame, s.velocity, s.exposure);
    return degrade(frame, {0, 2.0, 85, 0}, rng);
}

struct Outcome {
    int inView = 0, found = 0, cycles = 0;
    std::optional<int> lostAfter;  // frames from the print going to the first lost report
    bool bridged = true;
    std::vector<double> errors;  // drawn outline against the truth, worst corner, px
    double jitter = NAN;
};

bool counts(TrackingStatus s) {
    return s == TrackingStatus::Detected || s == TrackingStatus::Tracked || s == TrackingStatus::ExtendedTracked;
}

Outcome play(const Take& take, const cv::Mat& picture, const cv::Mat& background, const cv::Mat& elsewhere,
             const cv::Mat& hand, const TrackerOptions& options) {
    TargetTracker tracker(options);
    tracker.addTarget("print", picture);
    cv::RNG rng(7);
    std::vector<TargetObservation> changes;
    TrackingStatus status = TrackingStatus::NoPose;
    bool everFound = false, wasFound = false, moved = false;
    std::optional<int> goneAt;
    std::vector<Quad> stillOutlines;
    Outcome o;
    for (int i = 0; i < take.frames; ++i) {
        Shot s = take.shot(i);
        const Quad truth = viewQuad(picture.size(), s.view);
        if (s.shown && s.expect == Shot::Expect::Found && insideShare(truth) < 0.5) s.expect = Shot::Expect::Lost;
        const cv::Mat frame = drawShot(picture, s, truth, background, elsewhere, hand, rng);
        changes.clear();
        tracker.process(frame, i / kFps, changes);
        for (const auto& c : changes) status = c.status;
        const bool found = counts(status);
        // Jitter counts only while the print has been held still from the start.
        moved =
            moved || s.expect != Shot::Expect::Found || s.velocity != cv::Point2d() || s.view.offset != cv::Point2d();
        everFound = everFound || found;
        if (s.expect == Shot::Expect::Lost) {
            if (!goneAt) goneAt = i;
            if (!found && !o.lostAfter) o.lostAfter = i - *goneAt;
        } else if (everFound) {
            ++o.inView;
            o.found += found;
            if (wasFound && !found) ++o.cycles;
            if (s.expect == Shot::Expect::Bridge && !found) o.bridged = false;
            if (found && s.expect == Shot::Expect::Found) {
                if (const auto outline = tracker.outline(0)) {
                    o.errors.push_back(cornerError(*outline, truth));
                    if (i >= 30 && !moved) stillOutlines.push_back(*outline);
                }
            }
        }
        wasFound = found;
    }
    if (goneAt && !o.lostAfter) o.lostAfter = take.frames - *goneAt;
    if (stillOutlines.size() > 5) {
        double sum = 0;
        for (std::size_t c = 0; c < 4; ++c) {
            cv::Point2d mean(0, 0);
            for (const Quad& q : stillOutlines) mean += cv::Point2d(q[c]) / static_cast<double>(stillOutlines.size());
            for (const Quad& q : stillOutlines)
                sum += std::pow(cv::norm(cv::Point2d(q[c]) - mean), 2) / static_cast<double>(stillOutlines.size());
        }
        o.jitter = std::sqrt(sum / 4);
    }
    return o;
}

double median(std::vector<double> v) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 6;
    const std::vector<Take> takes{
        {"still", 150, still},
        {"pan", 150, pan},
        {"shake 4 Hz, blur", 300, shake},
        {"shake, 1/30 s", 300, longShake},
        {"leave", kSettle + 30, leave},
        {"cut away", kSettle + 30, cut},
        {"covered", kSettle + 30, covered},
        {"brief cover 67 ms", kSettle + 30, briefCover, true},
        {"hand sweeps half", kSettle + 30, sweep, true},
    };
    const std::vector<std::string> photos = targetPhotos();
    const std::vector<std::string> backs = backgroundPhotos();
    const TrackerOptions options;
    std::printf("camera tracking over time: %d prints of opencv-doc, 640x480 at 30 fps, noise and JPEG 85\n", count);
    std::printf("lost after: frames from the print going (cut, covered, under half in view) to a lost status\n\n");
    std::printf(
        "| sequence          | found in view | found/lost cycles | lost after (worst) | bridged | corner error px "
        "(median) | still jitter px |\n");
    std::printf(
        "|-------------------|---------------|-------------------|--------------------|---------|----------------------"
        "----|-----------------|\n");
    for (const Take& take : takes) {
        int inView = 0, found = 0, cycles = 0, bridged = 0, worstLost = -1;
        std::vector<double> errors, jitters;
        for (int t = 0; t < count; ++t) {
            const std::size_t p = static_cast<std::size_t>(t) % photos.size();
            cv::RNG rng(100 + t);
            const cv::Mat picture = readGray(photos[p]);
            const cv::Mat background = backgroundFrame(readGray(backs[(2 * p) % backs.size()]), rng);
            const cv::Mat elsewhere = backgroundFrame(readGray(backs[(2 * p + 1) % backs.size()]), rng);
            cv::Mat hand;
            cv::GaussianBlur(backgroundFrame(readGray(backs[(2 * p + 7) % backs.size()]), rng), hand, cv::Size(), 4);
            const Outcome o = play(take, picture, background, elsewhere, hand, options);
            inView += o.inView, found += o.found, cycles += o.cycles, bridged += o.bridged;
            if (o.lostAfter) worstLost = std::max(worstLost, *o.lostAfter);
            errors.insert(errors.end(), o.errors.begin(), o.errors.end());
            if (!std::isnan(o.jitter)) jitters.push_back(o.jitter);
        }
        char lost[16] = "-", bridge[16] = "-", jitter[16] = "-";
        if (!jitters.empty()) std::snprintf(jitter, sizeof jitter, "%.3f", median(jitters));
        if (worstLost >= 0) std::snprintf(lost, sizeof lost, "%d", worstLost);
        if (take.bridging) std::snprintf(bridge, sizeof bridge, "%d/%d", bridged, count);
        std::printf("| %-17s | %12.1f%% | %17d | %18s | %7s | %24.2f | %15s |\n", take.name,
                    inView ? 100.0 * found / inView : 0.0, cycles, lost, bridge, median(errors), jitter);
    }
    return 0;
}
