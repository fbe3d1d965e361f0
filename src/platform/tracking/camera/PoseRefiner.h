#pragma once
// Sharpens a homography by aligning the frame with the reference picture itself, not with
// features: Gauss-Newton over the grey levels of a few hundred of the picture's strongest
// edge pixels (inverse compositional, so the Jacobian and most of the Hessian are worked out
// once per picture). Brightness and contrast of the print are fitted on every step, and
// pixels that disagree strongly (a hand, a glare) are left out. The agreement left at the
// end, a correlation part by part of the picture, tells a right pose from a confident wrong
// one.
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

struct Refinement {
    cv::Matx33d homography;  // reference pixels -> frame pixels
    double correlation = 0;  // of the picture's edge pixels with the frame there, -1..1
};

class PoseRefiner {
public:
    PoseRefiner() = default;
    // `gray` is the reference picture at the size its homographies are expressed in.
    explicit PoseRefiner(const cv::Mat& gray);

    // Aligns from `homography` (reference pixels -> frame pixels); nothing when the alignment
    // runs away, most of the picture lies outside the frame, or the picture has no edges.
    [[nodiscard]] std::optional<Refinement> refine(const cv::Mat& frame, const cv::Matx33d& homography) const;

private:
    // One scale of the picture: its sampled pixels, in normalised coordinates.
    struct Level {
        double scale = 1;  // level pixels per reference pixel
        cv::Point2d centre;
        double spread = 1;  // normalised = (level pixel - centre) / spread
        std::vector<cv::Point2d> points;
        std::vector<float> values;
        std::vector<int> blocks;                   // which part of the picture each point lies in
        std::vector<cv::Vec<double, 8>> steepest;  // gradient times warp Jacobian, per point
    };
    static double blockCorrelation(const Level& level, const std::vector<float>& seen,
                                   const std::vector<unsigned char>& valid);
    [[nodiscard]] bool align(const Level& level, const cv::Mat& frame, cv::Matx33d& homography, int iterations,
                             double* correlation) const;

    std::vector<Level> levels_;  // finest first
};

}  // namespace velmora
