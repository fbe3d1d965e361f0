// Recognition on held-out material: photographs that no other test or benchmark here
// uses, printed as targets into other real photographs at 640x480, for the app's
// recogniser and two plain peers side by side, one thread. Also rates each target with
// target-score and sets the score against the rate each target was found at.
//   bench_tracking_heldout [frames-per-tilt-band] [peers: all|none]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "Scenes.h"
#include "platform/core/Error.h"
#include "platform/tracking/camera/TargetRecognizer.h"
#include "platform/tracking/camera/TargetScore.h"

using namespace velmora;
using namespace velmora::bench;

namespace {

const double kDiagonal = std::hypot(kFrame.width, kFrame.height);
constexpr double kRightPose = 0.02;  // every corner within 2% of the diagonal
constexpr int kTargetFree = 520;
// Centres of the bands, in degrees. The arrays in Tally take their size from here, but the table's
// heading is written out by hand and must be changed along with this list.
const std::array<double, 5> kTiltBands{0, 15, 30, 45, 60};

std::string skimage(const std::string& f) { return std::string(VELMORA_SKIMAGE_DATA) + "/" + f; }
std::string mate(const std::string& f) { return std::string(VELMORA_MATE_BACKGROUNDS) + "/" + f; }

// Prints of every kind: busy and plain, photographs, a page of text, repeating textures.
std::vector<std::string> heldOutTargets() {
    return {skimage("astronaut.png"),
            skimage("camera.png"),
            skimage("chelsea.png"),
            skimage("coffee.png"),
            skimage("motorcycle_left.png"),
            skimage("rocket.jpg"),
            skimage("page.png"),
            skimage("coins.png"),
            skimage("ihc.png"),
            skimage("brick.png"),
            skimage("gravel.png"),
            mate("nature/LadyBird.jpg"),
            mate("nature/TwoWings.jpg"),
            mate("nature/Storm.jpg"),
            mate("nature/Wood.jpg"),
            mate("nature/FreshFlower.jpg"),
            mate("nature/RainDrops.jpg"),
            mate("nature/YellowFlower.jpg"),
            mate("nature/Garden.jpg"),
            samplePath("aero3.jpg"),
            samplePath("ela_original.jpg"),
            samplePath("aloeL.jpg"),
            samplePath("imageTextN.png")};
}

// Scenes none of the targets is in.
std::vector<std::string> heldOutBackgrounds() {
    std::vector<std::string> out{
        samplePath("left.jpg"),        samplePath("right.jpg"),       samplePath("leuvenB.jpg"),
        samplePath("graf3.png"),       samplePath("basketball2.png"), samplePath("rubberwhale2.png"),
        samplePath("text_motion.jpg"), skimage("grass.png"),          mate("nature/Blinds.jpg"),
        mate("nature/Aqua.jpg"),       mate("nature/Dune.jpg"),       mate("nature/GreenMeadow.jpg")};
    // Numbers 1 and 5 are left out because backgroundPhotos() already uses them. Two digits with a
    // leading zero match the file names: 2 gives left02.jpg.
    for (const int i : {2, 3, 4, 6, 7, 8, 9, 11, 12, 13, 14}) {
        char name[32];
        std::snprintf(name, sizeof name, "left%02d.jpg", i);
        out.push_back(samplePath(name));
    }
    // Number 9 is left out for the same reason.
    for (const int i : {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14}) {
        char name[32];
        std::snprintf(name, sizeof name, "right%02d.jpg", i);
        out.push_back(samplePath(name));
    }
    return out;
}

cv::Mat readPhoto(const std::string& path) {
    cv::Mat m = cv::imread(path, cv::IMREAD_GRAYSCALE);
    // imread() reports failure by an empty image and not by an exception, so it has to be checked
    // here.
    if (m.empty()) {
        throw Error("cannot read the photograph " + path + " (install opencv-doc, python3-skimage, mate-backgrounds)");
    }
    return m;
}

// A path without a slash comes back whole: the failed search returns the largest value, and adding
// one wraps it to 0.
std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The target is its place in the order of add() calls, and the corners are in pixels of the frame.
// run() relies on both.
struct Found {
    int target;
    Quad corners;
};

// A recogniser under test: targets are added once, then each frame is searched for all.
class Method {
public:
    // Needed because the methods are owned and destroyed through pointers to this base.
    virtual ~Method() = default;
    virtual const char* name() const = 0;
    virtual void add(const cv::Mat& gray) = 0;
    virtual std::vector<Found> detect(const cv::Mat& frame) = 0;
};

class AppMethod final : public Method {
public:
    const char* name() const override { return "the app's recogniser"; }
    // The name is the count before adding, so targets are called 0, 1, 2 and so on, in step with
    // their index.
    void add(const cv::Mat& gray) override { recognizer_.add(std::to_string(recognizer_.size()), gray); }
    std::vector<Found> detect(const cv::Mat& frame) override {
        // Must come before detectAll(), which searches the features filled in here.
        recognizer_.describe(frame, features_);
        std::vector<Found> out;
        for (const Detection& d : recognizer_.detectAll(features_, frame))
            out.push_back({d.target, project(d.homography, recognizer_.target(d.target).outline())});
        return out;
    }

private:
    // Two environment variables can override the feature counts for experiments; when unset, the
    // recogniser's defaults stay. It is static because it runs while the object's members are
    // still being built.
    static RecognizerOptions opts() {
        RecognizerOptions o;
        if (getenv("VF")) o.viewFeatures = atoi(getenv("VF"));
        if (getenv("FF")) o.frameFeatures = atoi(getenv("FF"));
        return o;
    }
    TargetRecognizer recognizer_{opts()};
    FrameFeatures features_;
};

// The textbook pipeline: features of every reference matched to the frame's, a ratio test
// across all targets, then a RANSAC homography for each target with enough matches.
class PlainMethod final : public Method {
public:
    // The two detectors may differ in how many features they keep, but must yield the same kind of
    // descriptor, and the matcher must suit that kind. The name is kept as a bare pointer, so it
    // should be a string literal.
    PlainMethod(const char* name, cv::Ptr<cv::Feature2D> reference, cv::Ptr<cv::Feature2D> frame,
                cv::Ptr<cv::DescriptorMatcher> matcher, float ratio)
        : name_(name),
          reference_(std::move(reference)),
          frame_(std::move(frame)),
          matcher_(std::move(matcher)),
          ratio_(ratio) {}
    const char* name() const override { return name_; }
    void add(const cv::Mat& gray) override {
        // Brings the longer side to 480, up or down: a 512x512 picture is scaled by 0.9375. Later
        // coordinates of the reference are in this size.
        const double k = 480.0 / std::max(gray.cols, gray.rows);
        cv::Mat work;
        cv::resize(gray, work, cv::Size(), k, k, k < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        reference_->detectAndCompute(work, cv::noArray(), keypoints, descriptors);
        const int t = static_cast<int>(sizes_.size());
        // Stored before the early return, so that a picture without features still takes its index
        // and later targets keep theirs.
        sizes_.push_back(work.size());
        if (descriptors.empty()) return;  // a picture without features: never found
        for (const auto& kp : keypoints) {
            // One entry for each descriptor row, in the same order; detect() looks both lists up
            // by row.
            points_.push_back(kp.pt);
            owner_.push_back(t);
        }
        descriptors_.push_back(descriptors);
        // The whole list is handed over again each time. Without clearing, earlier targets would
        // be in the matcher twice and its image numbers would no longer match descriptors_.
        matcher_->clear();
        matcher_->add(descriptors_);
        matcher_->train();
    }
    std::vector<Found> detect(const cv::Mat& frame) override {
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
        frame_->detectAndCompute(frame, cv::noArray(), keypoints, descriptors);
        std::vector<Found> out;
        if (descriptors.empty()) return out;
        std::vector<std::vector<cv::DMatch>> knn;
        // The two nearest neighbours are sought across all targets, so the runner-up may belong to
        // another picture. Two targets with similar content can thereby cancel each other's
        // matches.
        matcher_->knnMatch(descriptors, knn, 2);
        // For each target, points in the reference first and their partners in the frame second,
        // kept at equal positions.
        std::map<int, std::pair<std::vector<cv::Point2f>, std::vector<cv::Point2f>>> byTarget;
        for (const auto& m : knn) {
            // With a ratio of 0.8, distances 30 and 50 pass because 30 is below 40, while 45 and
            // 50 do not. Without a second neighbour there is nothing to compare, so the match is
            // dropped.
            if (m.size() < 2 || m[0].distance >= ratio_ * m[1].distance) continue;
            // The matcher's image number counts only pictures that had features, so it can differ
            // from the target number. Going through the row and owner_ gives the right one.
            const int row = offset(m[0].imgIdx) + m[0].trainIdx;
            auto& pair = byTarget[owner_[static_cast<std::size_t>(row)]];
            pair.first.push_back(points_[static_cast<std::size_t>(row)]);
            pair.second.push_back(keypoints[static_cast<std::size_t>(m[0].queryIdx)].pt);
        }
        for (const auto& [t, pair] : byTarget) {
            if (pair.first.size() < 10) continue;
            std::vector<unsigned char> mask;
            // A match agrees if it lands within 4 frame pixels of its partner. The mask marks
            // those that do, and ten must remain or the pose is taken as chance. Each target
            // yields at most one pose here.
            const cv::Mat h = cv::findHomography(pair.first, pair.second, cv::RANSAC, 4.0, mask);
            if (h.empty() || cv::countNonZero(mask) < 10) continue;
            const auto w = static_cast<float>(sizes_[static_cast<std::size_t>(t)].width);
            const auto hh = static_cast<float>(sizes_[static_cast<std::size_t>(t)].height);
            // The outline uses the resized dimensions, since the matched reference points were
            // measured at that scale.
            const Quad corners =
                project(cv::Matx33d(h), {cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, hh), cv::Point2f(0, hh)});
            if (plausibleQuad(corners, frame.size())) out.push_back({t, corners});
        }
        return out;
    }

private:
    // Row of a match in the concatenation of all targets' descriptors.
    int offset(int image) const {
        int rows = 0;
        for (int i = 0; i < image; ++i) rows += descriptors_[static_cast<std::size_t>(i)].rows;
        return rows;
    }

    const char* name_;
    cv::Ptr<cv::Feature2D> reference_, frame_;
    cv::Ptr<cv::DescriptorMatcher> matcher_;
    float ratio_;
    // Pictures without features are absent from this list, while sizes_ has an entry for each
    // target.
    std::vector<cv::Mat> descriptors_;
    std::vector<cv::Point2f> points_;
    std::vector<int> owner_;
    std::vector<cv::Size> sizes_;
};

// A target-free frame leaves truth and band at their defaults, so target must be tested before
// either is used.
struct Frame {
    cv::Mat pixels;
    int target = -1;  // -1: target-free
    Quad truth{};
    int band = 0;
};

// The frame counts rise by at most one per frame, but falsePositives adds up every detection in
// the target-free frames.
struct Tally {
    std::array<int, kTiltBands.size()> frames{}, found{};
    int wrongFrames = 0, poseFrames = 0, falsePositives = 0;
    std::vector<double> errors, ms;
    std::vector<int> targetFrames, targetFound;
};

double median(std::vector<double> v, double at = 0.5) {
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // The position is rounded down: with 10 values, 0.5 picks index 4 and 0.9 picks index 8.
    return v[static_cast<std::size_t>(at * static_cast<double>(v.size() - 1))];
}

// Ranks start at 0 and equal values share the mean of their places: 10, 20, 20, 30 give 0, 1.5,
// 1.5, 3.
std::vector<double> ranks(const std::vector<double>& v) {
    std::vector<std::size_t> order(v.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return v[a] < v[b]; });
    std::vector<double> r(v.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && v[order[j + 1]] == v[order[i]]) ++j;
        // i and j are the first and last place of a run of equal values, and their midpoint goes
        // to each value at its original position.
        for (std::size_t k = i; k <= j; ++k) r[order[k]] = (static_cast<double>(i + j)) / 2;
        i = j + 1;
    }
    return r;
}

// Spearman's rank correlation, ties sharing their mean rank.
double rankCorrelation(const std::vector<double>& a, const std::vector<double>& b) {
    // Both lists must have the same length. The usual correlation is then computed on the ranks,
    // so only the order counts and not the scale. If one list is all ties, its spread is zero and
    // the result is NaN.
    const std::vector<double> ra = ranks(a), rb = ranks(b);
    const double ma = std::accumulate(ra.begin(), ra.end(), 0.0) / static_cast<double>(ra.size());
    const double mb = std::accumulate(rb.begin(), rb.end(), 0.0) / static_cast<double>(rb.size());
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < ra.size(); ++i) {
        ab += (ra[i] - ma) * (rb[i] - mb);
        aa += (ra[i] - ma) * (ra[i] - ma);
        bb += (rb[i] - mb) * (rb[i] - mb);
    }
    return ab / std::sqrt(aa * bb);
}

// Builds all frames once, from a fixed seed, so every method searches the same pixels and
// rendering stays out of the timing. They are all held in memory: 240 per band makes 1720 frames
// of 307,200 bytes, about 528 MB.
std::vector<Frame> makeFrames(const std::vector<cv::Mat>& targets, const std::vector<cv::Mat>& backgrounds,
                              int perBand) {
    cv::RNG rng(1812);
    std::vector<Frame> frames;
    for (std::size_t b = 0; b < kTiltBands.size(); ++b) {
        for (int i = 0; i < perBand; ++i) {
            Frame f;
            f.band = static_cast<int>(b);
            f.target = rng.uniform(0, static_cast<int>(targets.size()));
            const cv::Mat& picture = targets[static_cast<std::size_t>(f.target)];
            // Tilt spreads 2.5 degrees around the band, so 15 means 12.5 to 17.5. At band 0 the
            // negative half is clamped, which makes about half of those prints exactly frontal.
            View v{std::max(0.0, kTiltBands[b] + rng.uniform(-2.5, 2.5)),
                   rng.uniform(0.0, 360.0),
                   rng.uniform(0.0, 360.0),
                   rng.uniform(0.25, 0.6),
                   {}};
            f.truth = placeInFrame(picture.size(), v, rng);
            // Drawn before the background so that the order of random draws is fixed by separate
            // statements.
            const Degradation d{rng.uniform(0.0, 1.2), rng.uniform(0.0, 5.0), rng.uniform(50, 95), 0};
            const cv::Mat& photo =
                backgrounds[static_cast<std::size_t>(rng.uniform(0, static_cast<int>(backgrounds.size())))];
            f.pixels = render(picture, f.truth, backgroundFrame(photo, rng), d, rng);
            frames.push_back(std::move(f));
        }
    }
    // Backgrounds are taken in turn and not at random, so each of the 35 is used 14 or 15 times.
    // The target stays at -1.
    for (int i = 0; i < kTargetFree; ++i) {
        Frame f;
        const Degradation d{rng.uniform(0.0, 1.2), rng.uniform(0.0, 5.0), rng.uniform(50, 95), 0};
        f.pixels = degrade(backgroundFrame(backgrounds[static_cast<std::size_t>(i) % backgrounds.size()], rng), d, rng);
        frames.push_back(std::move(f));
    }
    return frames;
}

// The method must already hold the targets, added in the order that the frames' target numbers
// refer to.
Tally run(Method& method, const std::vector<Frame>& frames, std::size_t targets) {
    Tally t;
    t.targetFrames.assign(targets, 0);
    t.targetFound.assign(targets, 0);
    for (const Frame& f : frames) {
        const double start = threadMilliseconds();
        const std::vector<Found> found = method.detect(f.pixels);
        t.ms.push_back(threadMilliseconds() - start);
        // Leaves before the counters by band and target are touched; -1 would become a huge index
        // there.
        if (f.target < 0) {
            t.falsePositives += static_cast<int>(found.size());
            continue;
        }
        bool right = false, wrong = false;
        for (const Found& d : found) {
            const double error = cornerError(d.corners, f.truth) / kDiagonal;
            // Only the first right pose is accepted: a second detection of the same target marks
            // the frame as having a wrong pose, however accurate it is. One frame can thus be both
            // found and wrong.
            if (d.target == f.target && error <= kRightPose && !right) {
                right = true;
                t.errors.push_back(error);
            } else {
                wrong = true;
            }
        }
        ++t.frames[static_cast<std::size_t>(f.band)];
        t.found[static_cast<std::size_t>(f.band)] += right;
        t.wrongFrames += wrong;
        t.poseFrames += !found.empty();
        ++t.targetFrames[static_cast<std::size_t>(f.target)];
        t.targetFound[static_cast<std::size_t>(f.target)] += right;
    }
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    const int perBand = argc > 1 ? std::atoi(argv[1]) : 240;
    const bool peers = !(argc > 2 && std::strcmp(argv[2], "none") == 0);
    // The clock used in run() measures this thread alone. With one thread OpenCV does its work
    // here, and none of it escapes the measurement.
    cv::setNumThreads(1);
    const std::vector<std::string> targetFiles = heldOutTargets();
    std::vector<cv::Mat> targets, backgrounds;
    for (const auto& file : targetFiles) targets.push_back(readPhoto(file));
    for (const auto& file : heldOutBackgrounds()) backgrounds.push_back(readPhoto(file));
    const std::vector<Frame> frames = makeFrames(targets, backgrounds, perBand);

    std::vector<std::unique_ptr<Method>> methods;
    // Must stay first: the score table below takes the first tally as the app's.
    methods.push_back(std::make_unique<AppMethod>());
    if (peers) {
        // ORB descriptors are bit strings, so they are compared by the number of differing bits.
        // SIFT below yields floating-point vectors, which suit the default FLANN index.
        methods.push_back(std::make_unique<PlainMethod>("plain ORB + ratio test", cv::ORB::create(1000),
                                                        cv::ORB::create(1500), cv::BFMatcher::create(cv::NORM_HAMMING),
                                                        0.8f));
        methods.push_back(std::make_unique<PlainMethod>("SIFT + FLANN", cv::SIFT::create(1000), cv::SIFT::create(1500),
                                                        cv::FlannBasedMatcher::create(), 0.75f));
    }
    std::printf("held-out recognition: %zu targets, %d frames per tilt band, %d target-free frames, %dx%d, 1 thread\n",
                targets.size(), perBand, kTargetFree, kFrame.width, kFrame.height);
    std::printf("found = right target with every corner within 2%% of the diagonal; corner error = worst corner\n\n");
    std::printf(
        "| method                 |   0 deg |    15 |    30 |    45 |    60 | wrong pose | false pos. /%d |"
        " median corner error | cpu ms median | cpu ms p90 |\n",
        kTargetFree);
    std::printf(
        "|------------------------|---------|-------|-------|-------|-------|------------|----------------|"
        "---------------------|---------------|------------|\n");
    std::vector<Tally> tallies;
    for (auto& m : methods) {
        // Preparing the targets happens outside run(), so the times cover detection only.
        for (const cv::Mat& t : targets) m->add(t);
        const Tally t = run(*m, frames, targets.size());
        std::printf("| %-22s |", m->name());
        int withTarget = 0;
        for (std::size_t b = 0; b < kTiltBands.size(); ++b) {
            // The lower bound of 1 avoids dividing by zero when no frames per band were asked for.
            std::printf(" %5.1f%% |", 100.0 * t.found[b] / std::max(1, t.frames[b]));
            withTarget += t.frames[b];
        }
        // Wrong poses are a share of the frames that show a target. Detections in target-free
        // frames have their own column and are given as a plain count.
        std::printf(" %9.1f%% | %14d | %18.3f%% | %13.1f | %10.1f |\n", 100.0 * t.wrongFrames / withTarget,
                    t.falsePositives, 100 * median(t.errors), median(t.ms), median(t.ms, 0.9));
        // Shows each method's row as soon as it is done, since the whole run takes a while.
        std::fflush(stdout);
        tallies.push_back(t);
    }

    // How well target-score predicts the rate at which the app found each target.
    std::printf("\n| target | target-score | app found |\n|---|---|---|\n");
    std::vector<double> scores, rates;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const Tally& app = tallies.front();
        scores.push_back(rateTarget(targets[i]).score);
        // Targets are drawn at random, so in a short run one may have no frames; its rate is then
        // 0 and not undefined.
        rates.push_back(static_cast<double>(app.targetFound[i]) / std::max(1, app.targetFrames[i]));
        std::printf("| %s | %.0f | %.1f%% |\n", baseName(targetFiles[i]).c_str(), scores.back(), 100 * rates.back());
    }
    // Uses only the order of scores and rates, so the score need not be on the scale of a
    // percentage. The goal is printed for the reader and does not affect the exit code.
    std::printf("\ntarget-score rank correlation with the app's found rate: %.2f (goal >= 0.8)\n",
                rankCorrelation(scores, rates));
    return 0;
}
