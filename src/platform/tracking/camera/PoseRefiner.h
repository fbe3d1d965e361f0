#pragma once
// Sharpens a homography by aligning the frame with the reference picture itself, not with
// features: Gauss-Newton over the grey levels of a few hundred of the picture's strongest
// edge pixels (inverse compositional, so the Jacobian and most of the Hessian are worked out
// once per picture). Brightness and contrast of the print are fitted on every step, and
// pixels that disagree strongly (a glare, the edge of a hand) are left out. The agreement
// left at the end, a correlation part by part of the picture, tells a right pose from a
// confident wrong one. Parts of the print that agree far less than the rest are covered (a
// hand over a third of it would otherwise pull the pose aside) and the alignment is
// finished without them; the agreement still counts them, so a print that shows only in a
// corner is refused.
#include <array>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

// How well the picture's edge pixels correlate with the frame there (-1..1), judged part by
// part of the picture.
struct Refinement {
    cv::Matx33d homography;  // reference pixels -> frame pixels
    double correlation = 0;  // over the whole picture: the part at the 60th percentile
    double uncovered = 0;    // over the parts nothing covers: their median
    int coveredParts = 0;    // seen in the frame but agreeing far less than the rest
};

class PoseRefiner {
public:
    PoseRefiner() = default;
    // `gray` is the reference picture at the size its homographies are expressed in.
    explicit PoseRefiner(const cv::Mat& gray);

    // Aligns from `homography` (reference pixels -> frame pixels); nothing when the alignment
    // runs away, most of the picture lies outside the frame, or the picture has no edges.
    // A pose that agrees less than `enough` as a whole is also aligned afresh over its
    // uncovered parts; the best agreement is kept.
    [[nodiscard]] std::optional<Refinement> refine(const cv::Mat& frame, const cv::Matx33d& homography,
                                                   double enough) const;

private:
    static constexpr int kSide = 4;  // the picture is judged in kSide x kSide parts
    static constexpr std::size_t kParts = kSide * kSide;
    using PartScores = std::array<double, kParts>;  // NaN: too few pixels in the frame there

    // One scale of the picture: its sampled pixels, in normalised coordinates.
    struct Level {
        double scale = 1;  // level pixels per reference pixel
        cv::Point2d centre;
        double spread = 1;  // normalised = (level pixel - centre) / spread
        std::vector<cv::Point2d> points;
        std::vector<float> values;
        std::vector<int> parts;                    // which part of the picture each point lies in
        std::vector<cv::Vec<double, 8>> steepest;  // gradient times warp Jacobian, per point
    };
    static PartScores partCorrelations(const Level& level, const std::vector<float>& seen,
                                       const std::vector<unsigned char>& valid);
    static double agreement(const PartScores& parts);
    static std::array<bool, kParts> uncoveredParts(const PartScores& parts);
    static double median(const PartScores& parts, const std::array<bool, kParts>& among);
    // Aligns `r` on one level and scores it; `wholePrint` false: parts that agree far less
    // than the rest take no part in the step.
    [[nodiscard]] bool align(const Level& level, const cv::Mat& frame, Refinement& r, int iterations,
                             bool wholePrint) const;

    std::vector<Level> levels_;  // finest first
};

}  // namespace velmora
