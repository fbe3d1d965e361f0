#pragma once
// Follows every target through a stream of grey frames and says, per frame, what changed.
//
// Status rules (the values of TrackingStatus), so that one sighting is one find:
//   Tracked (3)   from the frame where a target is found (features + homography + quad
//                 checks + thumbnail correlation) for as long as optical flow follows it,
//                 aligned with the picture's grey levels; every `redetectEvery` frames it
//                 is also re-detected inside its predicted region, which replaces the
//                 flow's pose and stops drift. A frame with few flow points (motion blur)
//                 keeps it Tracked: it is followed on as long as the fit holds.
//                 When flow loses a print that was well followed and whose outline,
//                 carried on at its last speed, still lies mostly in the frame, that
//                 predicted pose is held for `holdSeconds` while every frame looks for the
//                 print there: a passing hand is bridged, a print taken away is let go.
//   Limited (1)   while followed but the region no longer correlates with the picture at
//                 a re-detection (flow may have slid onto something else).
//   NoPose (0)    otherwise: a hold ran out, less than half of the print is left in the
//                 frame, or Limited persisted `limitedChecks` re-detections.
// Only changes are reported: a status change, or a new pose while the status has one.
// Poses are smoothed per corner with a One-Euro filter, reset at each fresh detection.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/core/WorkQueue.h"
#include "platform/tracking/Tracker.h"
#include "platform/tracking/camera/OneEuroFilter.h"
#include "platform/tracking/camera/TargetRecognizer.h"

namespace velmora {

// Pinhole intrinsics; a focal length of 0 is derived from the vertical field of view.
struct CameraIntrinsics {
    double fovYDegrees = 60;
    double fx = 0, fy = 0, cx = 0, cy = 0;
    [[nodiscard]] cv::Matx33d matrix(cv::Size frame) const;
};

struct TrackerOptions {
    RecognizerOptions recognizer;
    CameraIntrinsics camera;
    double holdSeconds = 0.06;        // under two frames at 30 fps: content goes within three
    int redetectEvery = 5;            // frames between re-detections while something is followed
    int limitedChecks = 3;            // re-detections in Limited before the target is let go
    int flowPoints = 80;              // corners seeded inside a target for optical flow
    int minFlowPoints = 10;           // fewer surviving points: lost
    double maxFlowError = 1.0;        // forward-backward error in pixels
    double driftPixels = 3.0;         // a re-detection further from the flow pose than this replaces it
    double smoothingMinCutoff = 0.5;  // Hz
    double smoothingBeta = 0.3;       // per pixel/second
    // The speed that opens the smoothing is itself smoothed up to here: high enough that a
    // hand's 4 Hz shake comes through, or the filter would hold the outline behind it.
    double smoothingSpeedCutoff = 8;  // Hz
};

// One target to follow: its name, its reference picture and its printed width in metres.
struct TargetSpec {
    std::string name;
    std::string picture;
    double widthMetres = 0.1;
};

// The specs of a scene's image targets; relative pictures are taken under `dataDir`.
std::vector<TargetSpec> targetSpecs(const std::vector<const ImageTarget*>& targets, const std::string& dataDir);

class TargetTracker {
public:
    explicit TargetTracker(TrackerOptions options = {});

    // Leaves out each target whose picture cannot be read or has too few features, and
    // returns one line for each.
    std::vector<std::string> setTargets(const std::vector<TargetSpec>& targets);
    // Adds a target from a grey picture already in memory.
    void addTarget(const std::string& name, const cv::Mat& gray, double widthMetres = 0.1);

    // One frame (8-bit grey) at `seconds` of stream time; appends what changed.
    void process(const cv::Mat& gray, double seconds, std::vector<TargetObservation>& changes);

    [[nodiscard]] const TargetRecognizer& recognizer() const { return recognizer_; }
    // The current smoothed outline of target `t` in frame pixels, if it has a pose.
    [[nodiscard]] std::optional<Quad> outline(int t) const;
    // Whether the last frame ran recognition (a detection frame) or only followed.
    [[nodiscard]] bool lastFrameDetected() const { return lastFrameDetected_; }

private:
    struct Track {
        double widthMetres = 0.1;
        TrackingStatus status = TrackingStatus::NoPose;
        cv::Matx33d homography;                    // raw, working reference -> frame
        std::vector<cv::Point2f> referencePoints;  // flow points in reference space
        std::vector<cv::Point2f> framePoints;
        std::optional<double> heldSince;  // flow lost it; its predicted pose is held
        cv::Point2d velocity;             // of the outline's centre, frame pixels a second
        double lastFit = 0;               // when the homography was last fitted or predicted
        int limitedCount = 0;
        std::vector<OneEuroFilter> filters;
        Quad smoothed{};
        double lastSeconds = 0;
    };

    void follow(Track& track, int t, const std::vector<cv::Mat>& pyramid);
    void redetect(const cv::Mat& gray);
    void start(Track& track, int t, const Detection& d, const cv::Mat& gray, bool fresh);
    void fitted(Track& track, int t, const cv::Matx33d& homography);
    void seed(Track& track, int t, const cv::Mat& gray);
    void lose(Track& track, int t, const cv::Mat& gray);
    void predict(Track& track);
    [[nodiscard]] bool realign(Track& track, int t, const cv::Mat& gray);
    void letGo(Track& track);
    void smooth(Track& track, int t, double seconds, bool reset);
    [[nodiscard]] TargetPose poseOf(const Track& track, int t, cv::Size frame) const;
    [[nodiscard]] bool following(const Track& track) const;
    [[nodiscard]] bool mostlyInFrame(const Track& track, int t, cv::Size frame) const;

    TrackerOptions options_;
    TargetRecognizer recognizer_;
    std::vector<Track> tracks_;
    std::vector<cv::Mat> previousPyramid_;
    FrameFeatures features_;
    long sinceDetection_ = 0;
    double seconds_ = 0;
    bool lastFrameDetected_ = false;
    // The optical flow's thread beside a detection, made by the first frame with cores to
    // spare and kept: in a page, a thread started off the main thread is a round trip
    // through the main thread, which holds it up while it draws.
    std::unique_ptr<WorkQueue> flowThread_;
};

}  // namespace velmora
