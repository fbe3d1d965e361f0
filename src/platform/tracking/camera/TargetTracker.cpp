/*
 * Follows flat pictures through a stream of grey frames and reports each one's status and pose
 * when they change. A track at index t belongs to target t of the recogniser, so both lists are
 * always filled and replaced together. For every frame process() carries the followed tracks
 * forward by optical flow from the previous frame's pyramid, and on some frames also matches the
 * recogniser's features to find new targets and check the followed ones. An accepted pose goes
 * through fitted() and smooth(), while a failed one goes through lose(), which realigns it, holds
 * it for a moment or drops it. The raw homography drives the tracking; the smoothed corners are
 * what callers get.
 */
#include "platform/tracking/camera/TargetTracker.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/core/Error.h"

namespace velmora {

// An absolute image path is kept and a relative one is put under dataDir: "a.png" with "data"
// gives "data/a.png". With an empty dataDir a relative path stays relative, so it is resolved
// against the working directory.
std::vector<TargetSpec> targetSpecs(const std::vector<const ImageTarget*>& targets, const std::string& dataDir) {
    std::vector<TargetSpec> specs;
    for (const ImageTarget* t : targets) {
        std::filesystem::path picture(t->image);
        if (picture.is_relative() && !dataDir.empty()) picture = std::filesystem::path(dataDir) / picture;
        specs.push_back({t->targetName, picture.string(), t->width});
    }
    return specs;
}

namespace {

// process() builds the pyramids with this window and level count and follow() passes the same
// values to the flow calls. They must agree, because OpenCV pads a pyramid for the window it was
// built with.
const cv::Size kFlowWindow(15, 15);
constexpr int kFlowLevels = 3;
constexpr double kRegionGrowth = 1.15;  // the predicted region allows for motion since the fit

// Each branch divides by four times the quaternion component it takes from the diagonal, so the
// branch is chosen to keep that component well away from zero. A half turn about x has the
// diagonal (1, -1, -1) and trace -1: the first formula would divide by 2 * sqrt(0), while the
// second gives s = 4, x = 1 and w = 0. The matrix must be a proper rotation.
Quat quatFromMatrix(const cv::Matx33d& m) {
    const double trace = m(0, 0) + m(1, 1) + m(2, 2);
    double w, x, y, z;
    if (trace > 0) {
        const double s = 2 * std::sqrt(trace + 1);
        w = s / 4, x = (m(2, 1) - m(1, 2)) / s, y = (m(0, 2) - m(2, 0)) / s, z = (m(1, 0) - m(0, 1)) / s;
    } else if (m(0, 0) > m(1, 1) && m(0, 0) > m(2, 2)) {
        const double s = 2 * std::sqrt(1 + m(0, 0) - m(1, 1) - m(2, 2));
        w = (m(2, 1) - m(1, 2)) / s, x = s / 4, y = (m(0, 1) + m(1, 0)) / s, z = (m(0, 2) + m(2, 0)) / s;
    } else if (m(1, 1) > m(2, 2)) {
        const double s = 2 * std::sqrt(1 + m(1, 1) - m(0, 0) - m(2, 2));
        w = (m(0, 2) - m(2, 0)) / s, x = (m(0, 1) + m(1, 0)) / s, y = s / 4, z = (m(1, 2) + m(2, 1)) / s;
    } else {
        const double s = 2 * std::sqrt(1 + m(2, 2) - m(0, 0) - m(1, 1));
        w = (m(1, 0) - m(0, 1)) / s, x = (m(0, 2) + m(2, 0)) / s, y = (m(1, 2) + m(2, 1)) / s, z = s / 4;
    }
    return {static_cast<float>(w), static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
}

// Scales the outline about the mean of its corners. A corner 100 pixels from that mean ends up 115
// away with factor 1.15 and 90 away with 0.9.
std::vector<cv::Point2f> grown(const Quad& q, double factor) {
    cv::Point2f c(0, 0);
    for (const auto& p : q) c += p * 0.25f;
    std::vector<cv::Point2f> out;
    for (const auto& p : q) out.push_back(c + (p - c) * static_cast<float>(factor));
    return out;
}

// Mean distance between the corners of two outlines.
double cornerShift(const Quad& a, const Quad& b) {
    double sum = 0;
    for (std::size_t i = 0; i < 4; ++i) sum += cv::norm(a[i] - b[i]);
    return sum / 4;
}

bool hasPose(TrackingStatus s) { return s != TrackingStatus::NoPose; }

cv::Point2d centreOf(const Quad& q) {
    cv::Point2d c(0, 0);
    for (const auto& p : q) c += cv::Point2d(p) * 0.25;
    return c;
}

// Share of the outline's area that lies inside the frame.
double shareInFrame(const Quad& q, cv::Size frame) {
    const std::vector<cv::Point2f> outline(q.begin(), q.end());
    const auto w = static_cast<float>(frame.width), h = static_cast<float>(frame.height);
    const std::vector<cv::Point2f> bounds{{0, 0}, {w, 0}, {w, h}, {0, h}};
    // A collapsed outline has no area and counts as fully outside, which also avoids a division by
    // zero. A 200 x 100 outline with 60 pixels of its width past the left border gives 0.7.
    const double area = cv::contourArea(outline);
    std::vector<cv::Point2f> inside;
    return area > 0 ? cv::intersectConvexConvex(outline, bounds, inside) / area : 0;
}

}  // namespace

cv::Matx33d CameraIntrinsics::matrix(cv::Size frame) const {
    // Dividing by 360 halves the angle and turns it into radians in one step. A frame 480 high
    // with a vertical field of 60 degrees gives 240 / tan(30 degrees), about 416 pixels.
    const double f = (frame.height / 2.0) / std::tan(fovYDegrees * 3.14159265358979323846 / 360.0);
    // Each given value replaces its default on its own when it is positive. Given values are used
    // unscaled, so they must be in pixels of the frames being processed.
    return {fx > 0 ? fx : f,
            0,
            cx > 0 ? cx : frame.width / 2.0,
            0,
            fy > 0 ? fy : f,
            cy > 0 ? cy : frame.height / 2.0,
            0,
            0,
            1};
}

TargetTracker::TargetTracker(TrackerOptions options) : options_(options), recognizer_(options.recognizer) {}

// Everything is prepared in locals and the tracker changes only in the last two assignments, so an
// exception before them leaves the old targets in place. A picture that fails is skipped and later
// ones move up: with A, B and C where B cannot be read, track 0 is A and track 1 is C. The
// returned lines say which were left out.
std::vector<std::string> TargetTracker::setTargets(const std::vector<TargetSpec>& targets) {
    TargetRecognizer fresh(options_.recognizer);
    // Pictures are read and described side by side; what failed is said in the targets' order.
    std::vector<std::optional<DescribedTarget>> described(targets.size());
    // Both lists are sized before the parallel loop, so each index writes its own element and no
    // lock is needed.
    std::vector<std::string> failed(targets.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(targets.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            const TargetSpec& target = targets[static_cast<std::size_t>(i)];
            // Error is caught for each picture, so one bad file does not stop the others from
            // being described.
            try {
                described[static_cast<std::size_t>(i)] =
                    fresh.describeTarget(target.name, readReferencePicture(target.name, target.picture));
            } catch (const Error& e) {
                failed[static_cast<std::size_t>(i)] = e.what();
            }
        }
    });
    std::vector<DescribedTarget> kept;
    std::vector<Track> tracks;
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (!described[i]) {
            lines.push_back(failed[i] + "; it is left out of image tracking");
            continue;
        }
        kept.push_back(std::move(*described[i]));
        tracks.emplace_back().widthMetres = targets[i].widthMetres;
    }
    fresh.insert(std::move(kept));
    recognizer_ = std::move(fresh);
    tracks_ = std::move(tracks);
    return lines;
}

// add() comes first: if it throws, no track is appended and the track and target indices still
// agree.
void TargetTracker::addTarget(const std::string& name, const cv::Mat& gray, double widthMetres) {
    recognizer_.add(name, gray);
    tracks_.emplace_back().widthMetres = widthMetres;
}

// An index out of range throws. A held print still has its status at Tracked, so its predicted
// outline is returned like a followed one.
std::optional<Quad> TargetTracker::outline(int t) const {
    const Track& track = tracks_.at(static_cast<std::size_t>(t));
    if (!hasPose(track.status)) return std::nullopt;
    return track.smoothed;
}

// This is also true of a held print, because lose() leaves its status at Tracked. Callers that
// must tell the two apart look at heldSince.
bool TargetTracker::following(const Track& track) const {
    return track.status == TrackingStatus::Detected || track.status == TrackingStatus::Tracked ||
           track.status == TrackingStatus::Limited;
}

void TargetTracker::process(const cv::Mat& gray, double seconds, std::vector<TargetObservation>& changes) {
    CV_Assert(gray.type() == CV_8UC1);
    // The time is stored before any track is touched, because fitted(), predict(), lose() and
    // start() all read it from here.
    seconds_ = seconds;
    std::vector<TrackingStatus> before;
    std::vector<Quad> outlineBefore;
    for (const Track& t : tracks_) {
        before.push_back(t.status);
        outlineBefore.push_back(t.smoothed);
    }

    const bool wasFollowing = std::any_of(tracks_.begin(), tracks_.end(), [&](const Track& t) { return following(t); });
    // A held print is looked for in every frame until it is back or let go.
    const bool holding = std::any_of(tracks_.begin(), tracks_.end(), [](const Track& t) { return t.heldSince; });
    // The count goes up before the comparison. With redetectEvery at 5, a detecting frame is
    // followed by four frames of flow alone and the fifth detects again.
    ++sinceDetection_;
    lastFrameDetected_ = !wasFollowing || holding || sinceDetection_ >= options_.redetectEvery;
    std::vector<cv::Mat> pyramid;
    // This runs on every frame, even with nothing to follow, since the pyramid it builds is what
    // the next frame's flow starts from.
    const auto followAll = [&] {
        cv::buildOpticalFlowPyramid(gray, pyramid, kFlowWindow, kFlowLevels);
        for (std::size_t i = 0; i < tracks_.size(); ++i) {
            Track& track = tracks_[i];
            if (track.heldSince) {
                // Each frame of a hold tries to align the picture itself where it should be.
                predict(track);
                if (!realign(track, static_cast<int>(i), pyramid[0]))
                    smooth(track, static_cast<int>(i), seconds_, false);
            } else if (following(track) && !previousPyramid_.empty()) {
                follow(track, static_cast<int>(i), pyramid);
            }
        }
    };
    if (lastFrameDetected_) {
        sinceDetection_ = 0;
        // Flow and describing the frame do not depend on each other: with cores to spare,
        // flow runs beside it.
        if (cv::getNumThreads() > 1) {
            if (!flowThread_) flowThread_ = std::make_unique<WorkQueue>(WorkQueue::Mode::Thread);
            // The flow job changes tracks_ and pyramid while describe() fills features_, so the
            // two share nothing that either writes.
            auto flow = flowThread_->run(followAll);
            try {
                recognizer_.describe(gray, features_);
            } catch (...) {
                flow.wait();  // the flow reads this frame: it must be over first
                throw;
            }
            // The job must be over before redetect(), which reads and changes the same tracks.
            flow.get();
        } else {
            followAll();
            recognizer_.describe(gray, features_);
        }
        // Flow has already moved the homographies to this frame, so the search regions drawn from
        // them lie where the prints are now.
        redetect(gray);
    } else {
        followAll();
    }
    // Holds are ended after flow and re-detection have both had their chance: a print found again
    // in this frame had its heldSince cleared by start() and is not dropped here.
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        Track& t = tracks_[i];
        if (t.heldSince &&
            (seconds - *t.heldSince >= options_.holdSeconds || !mostlyInFrame(t, static_cast<int>(i), gray.size()))) {
            letGo(t);
        }
    }
    // The framePoints of every track are positions in this frame, so this pyramid has to be the
    // one the next follow() starts from.
    previousPyramid_ = std::move(pyramid);

    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        const Track& t = tracks_[i];
        // The comparison is exact, so any change in a smoothed corner is reported and an unchanged
        // outline is not. A target that loses its pose is reported once, without a pose.
        // Observations are appended; what the caller already had in `changes` stays.
        const bool moved = hasPose(t.status) && t.smoothed != outlineBefore[i];
        if (t.status == before[i] && !moved) continue;
        TargetObservation o;
        o.targetName = recognizer_.target(static_cast<int>(i)).name;
        o.status = t.status;
        if (hasPose(t.status)) o.pose = poseOf(t, static_cast<int>(i), gray.size());
        changes.push_back(std::move(o));
    }
}

// Carries the points over by flow, refits the homography from picture to frame, and refines it
// against the picture. The fit never goes from frame to frame, so homographies are not chained.
// Every lose() here comes before fitted(), so it predicts from the last accepted pose and not from
// a doubtful new one.
void TargetTracker::follow(Track& track, int t, const std::vector<cv::Mat>& pyramid) {
    std::vector<cv::Point2f> next, back;
    std::vector<unsigned char> ok, okBack;
    std::vector<float> err;
    if (track.framePoints.empty()) return lose(track, t, pyramid[0]);
    cv::calcOpticalFlowPyrLK(previousPyramid_, pyramid, track.framePoints, next, ok, err, kFlowWindow, kFlowLevels);
    // Points are followed forward and then back again, and one that does not return close to its
    // start is dropped. A point from (100, 50) that comes back to (100.3, 50.4) has an error of
    // 0.5 pixels.
    cv::calcOpticalFlowPyrLK(pyramid, previousPyramid_, next, back, okBack, err, kFlowWindow, kFlowLevels);
    std::vector<cv::Point2f> from, to;
    for (std::size_t i = 0; i < next.size(); ++i) {
        if (ok[i] && okBack[i] && cv::norm(back[i] - track.framePoints[i]) < options_.maxFlowError) {
            from.push_back(track.referencePoints[i]);
            to.push_back(next[i]);
        }
    }
    const cv::Size frame = pyramid[0].size();
    if (static_cast<int>(from.size()) < options_.minFlowPoints) return lose(track, t, pyramid[0]);
    std::vector<unsigned char> inlier;
    const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, 3.0, inlier);
    if (h.empty()) return lose(track, t, pyramid[0]);
    cv::Matx33d homography(h);
    // Flow drifts a little every frame; aligning with the picture itself holds the corners.
    const auto refined = recognizer_.target(t).refiner.refine(pyramid[0], homography, options_.recognizer.minAlignment);
    // A refinement that does not align well enough is ignored and the flow's own fit stands.
    if (options_.recognizer.aligned(refined)) homography = refined->homography;
    if (!plausibleQuad(project(homography, recognizer_.target(t).outline()), frame)) return lose(track, t, pyramid[0]);
    // The two lists are rebuilt from the inliers in step, since entry i of one must stay the
    // partner of entry i of the other.
    track.referencePoints.clear();
    track.framePoints.clear();
    for (std::size_t i = 0; i < from.size(); ++i) {
        if (!inlier[i]) continue;
        track.referencePoints.push_back(from[i]);
        track.framePoints.push_back(to[i]);
    }
    // Counted again because RANSAC may have discarded many of the pairs that passed the first
    // check.
    if (static_cast<int>(track.framePoints.size()) < options_.minFlowPoints) return lose(track, t, pyramid[0]);
    fitted(track, t, homography);
    // A print sliding out goes once most of it has left, however well its last corner is followed.
    if (!mostlyInFrame(track, t, frame)) return letGo(track);
    // Few points (a blurred frame) still make a fit: only a failed re-detection says Limited.
    track.status = track.limitedCount == 0 ? TrackingStatus::Tracked : TrackingStatus::Limited;
    // Blur and motion cost points every frame: fresh ones from the fit, before too few are left.
    if (static_cast<int>(track.framePoints.size()) * 2 < options_.flowPoints) seed(track, t, pyramid[0]);
    smooth(track, t, seconds_, false);
}

void TargetTracker::redetect(const cv::Mat& gray) {
    // Followed targets are looked for inside their predicted region; others among the
    // frame's candidates anywhere. The fits run in parallel, their outcomes in order.
    struct Attempt {
        int target;
        // Empty for a target that is not being followed; the outcome loop below reads that as the
        // sign of a fresh start.
        std::vector<cv::Point2f> region;
        std::optional<Detection> fit;
    };
    std::vector<Attempt> attempts;
    // Every followed target gets an attempt whether or not candidates() lists it, so the limit on
    // candidates cannot starve it. The next loop skips followed targets to avoid trying them
    // twice.
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        if (!following(tracks_[i])) continue;
        const int t = static_cast<int>(i);
        attempts.push_back(
            {t, grown(project(tracks_[i].homography, recognizer_.target(t).outline()), kRegionGrowth), {}});
    }
    for (const int t : recognizer_.candidates(features_)) {
        if (!following(tracks_[static_cast<std::size_t>(t)])) attempts.push_back({t, {}, {}});
    }
    cv::parallel_for_(cv::Range(0, static_cast<int>(attempts.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            Attempt& a = attempts[static_cast<std::size_t>(i)];
            // The parallel part writes nothing but its own attempt's fit; tracks are changed
            // afterwards, one at a time.
            a.fit = recognizer_.locate(features_, gray, a.target, a.region.empty() ? nullptr : &a.region);
        }
    });
    for (const Attempt& a : attempts) {
        Track& track = tracks_[static_cast<std::size_t>(a.target)];
        if (a.region.empty()) {
            if (a.fit) start(track, a.target, *a.fit, gray, true);
        } else if (a.fit) {
            track.limitedCount = 0;
            start(track, a.target, *a.fit, gray, false);
        } else if (!track.heldSince &&
                   recognizer_.correlation(gray, track.homography, a.target) < options_.recognizer.minCorrelation) {
            // Flow may have slid onto something else: say so, and let go if it persists.
            track.status = TrackingStatus::Limited;
            // A missed fit counts only when the current pose also correlates poorly with the
            // picture. The count runs since the last successful fit, so with limitedChecks at 3
            // the third such failure drops the target.
            if (++track.limitedCount >= options_.limitedChecks) letGo(track);
        }
    }
}

// Takes over a pose found by features or by realign() and ends any hold. `fresh` means the target
// had no pose before, so nothing of its earlier motion or smoothing may carry over.
void TargetTracker::start(Track& track, int t, const Detection& d, const cv::Mat& gray, bool fresh) {
    track.status = TrackingStatus::Tracked;
    track.heldSince.reset();
    if (fresh) {
        track.velocity = {};
        // Setting lastFit to now makes the elapsed time in fitted() zero, so the jump from an old
        // pose is not taken for speed.
        track.lastFit = seconds_;
    }
    // A re-detection close to where flow has the print only refreshes the flow points:
    // swapping in its slightly different fit every few frames would shake a still print.
    const Quad outline = recognizer_.target(t).outline();
    // A fresh target skips the distance test, as its old homography says nothing about where it is
    // now. Otherwise, with driftPixels at 2, a mean corner shift of 1.5 keeps the present
    // homography.
    const bool moved =
        fresh || cornerShift(project(d.homography, outline), project(track.homography, outline)) > options_.driftPixels;
    if (moved) fitted(track, t, d.homography);
    // Flow points are seeded afresh only when the pose moved or many of them were lost.
    if (moved || static_cast<int>(track.framePoints.size()) * 2 < options_.flowPoints) seed(track, t, gray);
    smooth(track, t, seconds_, fresh);
}

// Replaces the flow points with new corners found inside the print. Callers do this when fewer
// than half of flowPoints are left: with 100 wanted, 49 triggers it and 50 does not. The
// homography must be up to date first, because it decides both where to look and which picture
// point each corner belongs to.
void TargetTracker::seed(Track& track, int t, const cv::Mat& gray) {
    const Quad quad = project(track.homography, recognizer_.target(t).outline());
    std::vector<cv::Point> polygon;
    // The outline is shrunk to nine tenths so that corners on the background just beyond the
    // print's edge are not picked up.
    for (const auto& p : grown(quad, 0.9)) polygon.emplace_back(cvRound(p.x), cvRound(p.y));
    const cv::Rect box = cv::boundingRect(polygon) & cv::Rect(0, 0, gray.cols, gray.rows);
    track.framePoints.clear();
    track.referencePoints.clear();
    // With the outline wholly outside the frame both lists stay empty, and the next follow() goes
    // straight to lose().
    if (box.area() > 0) {
        cv::Mat mask = cv::Mat::zeros(box.size(), CV_8U);
        // The mask covers just the box, so the polygon moves to the box's origin: with the box at
        // (40, 20), a corner at (50, 35) becomes (10, 15). The corners found are moved back by the
        // same offset.
        for (auto& p : polygon) p -= box.tl();
        cv::fillConvexPoly(mask, polygon, cv::Scalar(255));
        cv::goodFeaturesToTrack(gray(box), track.framePoints, options_.flowPoints, 0.01, 7, mask, 5);
        for (auto& p : track.framePoints) p += cv::Point2f(box.tl());
    }
    if (!track.framePoints.empty()) {
        // The inverse homography gives each corner its place in the picture, so the new pairs
        // agree exactly with the current pose.
        cv::perspectiveTransform(track.framePoints, track.referencePoints, track.homography.inv());
    }
}

void TargetTracker::fitted(Track& track, int t, const cv::Matx33d& homography) {
    const Quad outline = recognizer_.target(t).outline();
    const double dt = seconds_ - track.lastFit;
    // The time is zero for a second fit in the same frame and for one right after predict(). The
    // velocity then stays as it was, and nothing is divided by zero.
    if (dt > 0) {
        const cv::Point2d moved = centreOf(project(homography, outline)) - centreOf(project(track.homography, outline));
        // Half old, half new, in pixels per second: a move of 10 pixels in 0.05 s is 200, which
        // turns an earlier 100 into 150. It has to be worked out before the old homography is
        // overwritten.
        track.velocity = 0.5 * track.velocity + 0.5 * (moved / dt);
    }
    track.homography = homography;
    track.lastFit = seconds_;
}

// Shifts the pose in the frame by its last speed, leaving size and tilt alone: 200 pixels per
// second over 0.05 s moves it 10 pixels. Updating lastFit makes the next call add just the time
// since this one, so no step is counted twice.
void TargetTracker::predict(Track& track) {
    const cv::Point2d step = track.velocity * (seconds_ - track.lastFit);
    track.homography = cv::Matx33d(1, 0, step.x, 0, 1, step.y, 0, 0, 1) * track.homography;
    track.lastFit = seconds_;
}

// Aligns the picture from the predicted pose without any flow points, so predict() must have run
// for this frame. On false the track is unchanged and the caller decides whether to hold it or let
// it go.
bool TargetTracker::realign(Track& track, int t, const cv::Mat& gray) {
    if (!mostlyInFrame(track, t, gray.size())) return false;
    const ReferencePicture& ref = recognizer_.target(t);
    const auto r = ref.refiner.refine(gray, track.homography, options_.recognizer.minAlignment);
    // aligned() is false for an empty result, so r is read only when it holds a value.
    if (!options_.recognizer.aligned(r) || !plausibleQuad(project(r->homography, ref.outline()), gray.size()))
        return false;
    Detection d;
    d.target = t;
    d.homography = r->homography;
    d.correlation = r->correlation;
    // lose() emptied the flow points, so start() seeds new ones even where the pose barely moved,
    // and flow can resume with the next frame.
    start(track, t, d, gray, false);
    return true;
}

bool TargetTracker::mostlyInFrame(const Track& track, int t, cv::Size frame) const {
    return shareInFrame(project(track.homography, recognizer_.target(t).outline()), frame) >= 0.5;
}

void TargetTracker::lose(Track& track, int t, const cv::Mat& gray) {
    track.framePoints.clear();
    track.referencePoints.clear();
    // Only a print that was well followed and, carried on at its speed, is still mostly in
    // the frame is looked for there: one sliding out or seen poorly goes at once. Where flow
    // fails on a blurred frame, the picture itself still aligns; where that fails too (a
    // hand over it, the print gone), the predicted pose is held for a moment.
    const bool wellFollowed = track.status == TrackingStatus::Tracked && track.limitedCount == 0;
    // The prediction comes before the frame test so that the print is judged by where it should be
    // now, not where it was last seen.
    predict(track);
    if (!wellFollowed || !mostlyInFrame(track, t, gray.size())) return letGo(track);
    if (realign(track, t, gray)) return;
    // A holdSeconds of zero or less turns holding off: a print that cannot be realigned goes at
    // once.
    if (options_.holdSeconds <= 0) return letGo(track);
    track.heldSince = seconds_;
    smooth(track, t, seconds_, false);
}

// The filters and the smoothed outline are left as they are; a later fresh start resets them.
void TargetTracker::letGo(Track& track) {
    track.status = TrackingStatus::NoPose;
    track.heldSince.reset();
    track.limitedCount = 0;
    track.velocity = {};
    track.framePoints.clear();
    track.referencePoints.clear();
}

// Filters the projected corners for reporting and leaves track.homography raw, so the lag of
// smoothing never feeds back into flow or the search regions. A reset makes new filters, so a
// print found again elsewhere does not glide over from its old place.
void TargetTracker::smooth(Track& track, int t, double seconds, bool reset) {
    const Quad raw = project(track.homography, recognizer_.target(t).outline());
    if (reset || track.filters.empty()) {
        track.filters.assign(
            8, OneEuroFilter(options_.smoothingMinCutoff, options_.smoothingBeta, options_.smoothingSpeedCutoff));
    }
    const double dt = seconds - track.lastSeconds;
    // Each corner has its own pair of filters: corner 2 uses number 4 for x and number 5 for y.
    for (std::size_t i = 0; i < 4; ++i) {
        track.smoothed[i].x = static_cast<float>(track.filters[2 * i](raw[i].x, dt));
        track.smoothed[i].y = static_cast<float>(track.filters[2 * i + 1](raw[i].y, dt));
    }
    track.lastSeconds = seconds;
}

// Gives two results from the smoothed corners: a homography from the original picture's pixels to
// the frame, and the print's position and rotation in the scene.
TargetPose TargetTracker::poseOf(const Track& track, int t, cv::Size frame) const {
    const ReferencePicture& ref = recognizer_.target(t);
    const Quad outline = ref.outline();
    // The right-hand factor first takes original pixels to working pixels: with a scale of 0.25, x
    // = 400 in the original becomes 100.
    const cv::Matx33d h = cv::Matx33d(cv::getPerspectiveTransform(outline.data(), track.smoothed.data())) *
                          cv::Matx33d(ref.scale, 0, 0, 0, ref.scale, 0, 0, 0, 1);
    TargetPose pose;
    // Dividing by the last element fixes the free scale of a homography, so that element becomes
    // 1.
    for (int i = 0; i < 9; ++i) pose.homography[static_cast<std::size_t>(i)] = h.val[i] / h.val[8];

    // The print's plane: origin at its centre, x right, y up, in metres.
    const double perPixel = track.widthMetres / ref.size.width;
    // The corners of both lists are added in the outline's order, which is what pairs them. For a
    // print 0.2 m wide and 320 working pixels across, a pixel is 0.000625 m and x = 0 lies at -0.1
    // m.
    std::vector<cv::Point3d> object;
    std::vector<cv::Point2d> image;
    for (const auto& p : outline)
        object.emplace_back((p.x - ref.size.width / 2.0) * perPixel, (ref.size.height / 2.0 - p.y) * perPixel, 0);
    for (const auto& p : track.smoothed) image.emplace_back(p.x, p.y);
    cv::Vec3d rvec, tvec;
    if (!cv::solvePnP(object, image, options_.camera.matrix(frame), cv::noArray(), rvec, tvec, false,
                      cv::SOLVEPNP_IPPE)) {
        // When no pose can be solved the homography is still returned, with position and rotation
        // left at their defaults.
        return pose;
    }
    cv::Matx33d r;
    cv::Rodrigues(rvec, r);
    // The camera looks down +z with y down; the scene looks down -z with y up.
    const cv::Matx33d flip(1, 0, 0, 0, -1, 0, 0, 0, -1);
    const cv::Vec3d position = flip * tvec;
    pose.position = {static_cast<float>(position[0]), static_cast<float>(position[1]), static_cast<float>(position[2])};
    // The flip is applied on the camera's side alone, as the print's plane already has y up. For a
    // print seen face on, r is diag(1, -1, -1) and the product is the identity. The flip is itself
    // a rotation, so the product stays one, as quatFromMatrix() needs.
    pose.rotation = quatFromMatrix(flip * r);
    return pose;
}

}  // namespace velmora
