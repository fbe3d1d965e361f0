#pragma once
// Finds reference pictures in a camera frame by their natural features. Every reference is
// described once when it is added (ORB with a small edge threshold, so features at the
// picture's border survive); a frame is described once and matched against all targets
// together. A target is found when a RANSAC homography over its matches keeps enough
// inliers, the picture's outline lands as a plausible quad (convex, not degenerate, not
// mirrored) and the frame, pulled back into the picture's space, correlates with a small
// thumbnail of the picture: that last check stops a confident wrong first pose, which
// optical flow would otherwise follow for good.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

#include "platform/tracking/camera/HammingIndex.h"
#include "platform/tracking/camera/PoseRefiner.h"

namespace velmora {

struct RecognizerOptions {
    int referenceSide = 320;      // reference pictures are described at this longer side
    int referenceFeatures = 500;  // per target, as printed
    int viewFeatures = 250;       // per simulated view of a target turned away
    int frameFeatures = 1500;
    float ratio = 0.85f;   // best / second-best distance, across all targets
    int maxDistance = 80;  // bits of 256
    int minMatches = 8;    // before a homography is tried
    int minInliers = 8;
    int maxCandidates = 4;  // targets fitted per frame, besides those already followed
    double ransacPixels = 4.0;
    double minCorrelation = 0.4;  // block NCC of a detection against the thumbnail
    double minAlignment = 0.5;    // edge-pixel correlation after refining against the picture
    // The same over the parts nothing covers, once more than one part is covered: a pose that
    // agrees only roughly beside a hand is off by a few percent of the frame. One weak part is
    // a print's own (a blank margin, a glare).
    double minUncoveredAlignment = 0.75;
    [[nodiscard]] bool aligned(const std::optional<Refinement>& r) const {
        return r && r->correlation >= minAlignment && (r->coveredParts <= 1 || r->uncovered >= minUncoveredAlignment);
    }
};

using Quad = std::array<cv::Point2f, 4>;

// A view of a reference picture described at load: turned by `angle` degrees, then
// squeezed across to 1/`tilt` of its width.
struct SimulatedView {
    double tilt = 1;
    double angle = 0;
};
const std::vector<SimulatedView>& simulatedViews();

struct ReferencePicture {
    std::string name;
    cv::Size size;                    // working size, in which homographies are expressed
    double scale = 1.0;               // working pixels per pixel of the original picture
    std::vector<cv::Point2f> points;  // feature positions, working pixels
    std::vector<float> angles;        // feature orientations in their view, degrees
    std::vector<int> views;           // which of simulatedViews() each feature was seen in
    cv::Mat picture;                  // CV_8U, at the working size
    cv::Mat thumbnail;                // CV_32F, slightly blurred
    PoseRefiner refiner;
    [[nodiscard]] Quad outline() const;
};

struct Detection {
    int target = -1;
    cv::Matx33d homography;  // working reference pixels -> frame pixels
    int inliers = 0;
    double correlation = 0;  // of the picture's edge pixels with the frame, after refining
};

// What one frame showed: its features and their matches against every target.
struct FrameFeatures {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    std::vector<FeatureMatch> matches;
};

// A picture described for recognition but not yet searchable. Describing is the heavy part
// of adding a target, and several pictures may be described at once.
struct DescribedTarget {
    ReferencePicture picture;
    cv::Mat descriptors;
};

class TargetRecognizer {
public:
    explicit TargetRecognizer(RecognizerOptions options = {});

    // Throws Error when the picture has too few features to find.
    [[nodiscard]] DescribedTarget describeTarget(const std::string& name, const cv::Mat& gray) const;
    // Makes the described targets searchable, in their order; returns the first one's index.
    int insert(std::vector<DescribedTarget> described);
    // Adds a target from a grey picture; throws Error when it has too few features to find.
    int add(const std::string& name, const cv::Mat& gray);
    // Adds a target from a picture file; throws Error naming the file when it cannot be read.
    int addFile(const std::string& name, const std::string& path);

    [[nodiscard]] std::size_t size() const { return targets_.size(); }
    [[nodiscard]] const ReferencePicture& target(int i) const { return targets_[static_cast<std::size_t>(i)]; }
    [[nodiscard]] const RecognizerOptions& options() const { return options_; }

    // Finds and describes the frame's features, then matches them against every target.
    void describe(const cv::Mat& gray, FrameFeatures& frame) const;
    // The two halves of describe(), for timing them apart.
    void describeFeatures(const cv::Mat& gray, FrameFeatures& frame) const;
    void matchFeatures(FrameFeatures& frame) const;

    // Fits target `t` from the frame's matches; with `region`, only features inside it count.
    [[nodiscard]] std::optional<Detection> locate(const FrameFeatures& frame, const cv::Mat& gray, int t,
                                                  const std::vector<cv::Point2f>* region = nullptr) const;
    // The targets worth a fit, most matches first: at most maxCandidates, so a frame full of
    // chance matches costs a bounded number of fits however many targets there are.
    [[nodiscard]] std::vector<int> candidates(const FrameFeatures& frame) const;
    // Every target among the candidates that the frame shows, each checked photometrically.
    [[nodiscard]] std::vector<Detection> detectAll(const FrameFeatures& frame, const cv::Mat& gray) const;

    // Block NCC between the frame pulled back through `homography` and the thumbnail.
    [[nodiscard]] double correlation(const cv::Mat& gray, const cv::Matx33d& homography, int t) const;

private:
    // Fits and checks a homography from `from` to `to` with `method`; `inliers`, when given,
    // receives the fit's inlier count even when a later check refuses it.
    [[nodiscard]] std::optional<Detection> verify(const std::vector<cv::Point2f>& from,
                                                  const std::vector<cv::Point2f>& to, const cv::Mat& gray, int t,
                                                  int method, int* inliers) const;
    // Describes `work` as `view` shows it; returns the map from picture to view pixels.
    cv::Matx23d describeView(const cv::Mat& work, const SimulatedView& view, std::vector<cv::KeyPoint>& keypoints,
                             cv::Mat& descriptors) const;

    RecognizerOptions options_;
    cv::Ptr<cv::ORB> referenceOrb_;
    cv::Ptr<cv::ORB> frameOrb_;
    std::vector<ReferencePicture> targets_;
    HammingIndex index_;
};

// The grey picture of target `name` at `path`; throws Error naming both when it cannot be read.
cv::Mat readReferencePicture(const std::string& name, const std::string& path);

// Convex, not mirrored, not degenerate, and not vanishingly small in a frame of `frame`.
bool plausibleQuad(const Quad& quad, cv::Size frame);
Quad project(const cv::Matx33d& homography, const Quad& quad);

}  // namespace velmora
