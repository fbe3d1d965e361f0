#include "platform/tracking/camera/PoseRefiner.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace velmora {

namespace {

using Vec8 = cv::Vec<double, 8>;
using Mat8 = cv::Matx<double, 8, 8>;

constexpr int kCells = 12;           // edge pixels are picked evenly from kCells x kCells cells
constexpr int kFinestPoints = 720;   // on the finest level, halving with each coarser one
constexpr int kMinLevelSide = 48;    // coarser levels than this have too little left to align
constexpr float kMinGradient = 6;    // grey levels per pixel: flatter pixels say nothing
constexpr int kBorder = 3;           // level pixels kept clear of the picture's edge
constexpr double kConverged = 0.02;  // level pixels of corner movement in one step
constexpr int kCoarseIterations = 10;
constexpr int kFineIterations = 12;

cv::Matx33d warpOf(const Vec8& p) { return {1 + p[0], p[2], p[4], p[1], 1 + p[3], p[5], p[6], p[7], 1}; }

// Bilinear grey level of `frame` at `p`; false outside.
bool sample(const cv::Mat& frame, cv::Point2d p, float& value) {
    if (!(p.x >= 0 && p.y >= 0 && p.x < frame.cols - 1 && p.y < frame.rows - 1)) return false;
    const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
    const auto fx = static_cast<float>(p.x - x), fy = static_cast<float>(p.y - y);
    const uchar* a = frame.ptr<uchar>(y) + x;
    const uchar* b = a + frame.step[0];
    value = (1 - fy) * ((1 - fx) * a[0] + fx * a[1]) + fy * ((1 - fx) * b[0] + fx * b[1]);
    return true;
}

// A part is covered when it agrees less than this, or this much less than the print's best
// quarter of parts: a hand, a glare, a sticker correlate with nothing printed.
constexpr double kCoveredBelow = 0.3;
constexpr double kCoveredBehindBest = 0.4;

cv::Point2d apply(const cv::Matx33d& h, cv::Point2d p) {
    const cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1);
    return {q[0] / q[2], q[1] / q[2]};
}

// The frame around the square of half-side `spread` about `centre` (reference pixels) at
// half its resolution; `toHalf` maps frame pixels to its pixels.
cv::Mat halfAround(const cv::Mat& frame, const cv::Matx33d& homography, cv::Point2d centre, double spread,
                   cv::Matx33d& toHalf) {
    std::vector<cv::Point2f> corners;
    for (const cv::Point2d k : {cv::Point2d(-1, -1), cv::Point2d(1, -1), cv::Point2d(1, 1), cv::Point2d(-1, 1)})
        corners.emplace_back(apply(homography, centre + k * spread));
    constexpr int kMargin = 16;  // frame pixels an alignment may still move the print by
    cv::Rect box = cv::boundingRect(corners);
    box = cv::Rect(box.x - kMargin, box.y - kMargin, box.width + 2 * kMargin, box.height + 2 * kMargin) &
          cv::Rect(0, 0, frame.cols, frame.rows);
    box.x &= ~1, box.y &= ~1;  // even, so that half pixel i lies on frame pixel 2i
    if (box.width < 2 * kMargin || box.height < 2 * kMargin) return {};
    cv::Mat half;
    cv::pyrDown(frame(box), half);
    toHalf = cv::Matx33d(0.5, 0, -0.5 * box.x, 0, 0.5, -0.5 * box.y, 0, 0, 1);
    return half;
}

}  // namespace

PoseRefiner::PoseRefiner(const cv::Mat& gray) {
    cv::Mat level;
    cv::GaussianBlur(gray, level, cv::Size(), 0.8);
    double scale = 1;
    int wanted = kFinestPoints;
    while (std::min(level.cols, level.rows) >= kMinLevelSide) {
        Level l;
        l.scale = scale;
        l.centre = {(level.cols - 1) / 2.0, (level.rows - 1) / 2.0};
        l.spread = std::max(level.cols, level.rows) / 2.0;
        cv::Mat gx, gy, magnitude;
        cv::Sobel(level, gx, CV_32F, 1, 0, 3, 1.0 / 8);
        cv::Sobel(level, gy, CV_32F, 0, 1, 3, 1.0 / 8);
        cv::magnitude(gx, gy, magnitude);
        const int perCell = std::max(1, wanted / (kCells * kCells));
        for (int cy = 0; cy < kCells; ++cy) {
            for (int cx = 0; cx < kCells; ++cx) {
                const cv::Rect cell(
                    cv::Point(std::max(kBorder, cx * level.cols / kCells), std::max(kBorder, cy * level.rows / kCells)),
                    cv::Point(std::min(level.cols - kBorder, (cx + 1) * level.cols / kCells),
                              std::min(level.rows - kBorder, (cy + 1) * level.rows / kCells)));
                if (cell.width <= 0 || cell.height <= 0) continue;
                std::vector<std::pair<float, cv::Point>> strongest;
                for (int y = cell.y; y < cell.br().y; ++y) {
                    for (int x = cell.x; x < cell.br().x; ++x) {
                        const float m = magnitude.at<float>(y, x);
                        if (m >= kMinGradient) strongest.emplace_back(m, cv::Point(x, y));
                    }
                }
                const auto keep = std::min(strongest.size(), static_cast<std::size_t>(perCell));
                std::partial_sort(strongest.begin(), strongest.begin() + static_cast<std::ptrdiff_t>(keep),
                                  strongest.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
                for (std::size_t i = 0; i < keep; ++i) {
                    const cv::Point p = strongest[i].second;
                    const double x = (p.x - l.centre.x) / l.spread, y = (p.y - l.centre.y) / l.spread;
                    const double ex = gx.at<float>(p) * l.spread, ey = gy.at<float>(p) * l.spread;
                    l.points.emplace_back(x, y);
                    l.values.push_back(level.at<uchar>(p));
                    l.parts.push_back(std::min(kSide - 1, p.y * kSide / level.rows) * kSide +
                                      std::min(kSide - 1, p.x * kSide / level.cols));
                    l.steepest.push_back(Vec8(ex * x, ey * x, ex * y, ey * y, ex, ey, -ex * x * x - ey * x * y,
                                              -ex * x * y - ey * y * y));
                }
            }
        }
        if (l.points.size() < 32) break;
        levels_.push_back(std::move(l));
        cv::pyrDown(level, level);
        scale /= 2;
        wanted /= 2;
    }
}

PoseRefiner::PartScores PoseRefiner::partCorrelations(const Level& level, const std::vector<float>& seen,
                                                      const std::vector<unsigned char>& valid) {
    std::array<std::array<double, 6>, kParts> sums{};  // n, t, v, tt, vv, tv
    for (std::size_t i = 0; i < level.points.size(); ++i) {
        if (!valid[i]) continue;
        auto& s = sums[static_cast<std::size_t>(level.parts[i])];
        const double t = level.values[i], v = seen[i];
        s[0] += 1, s[1] += t, s[2] += v, s[3] += t * t, s[4] += v * v, s[5] += t * v;
    }
    PartScores scores;
    for (std::size_t p = 0; p < kParts; ++p) {
        const auto& s = sums[p];
        const double vt = s[3] - s[1] * s[1] / s[0], vv = s[4] - s[2] * s[2] / s[0], tv = s[5] - s[1] * s[2] / s[0];
        scores[p] = s[0] < 8 ? NAN : vt > 0 && vv > 0 ? tv / std::sqrt(vt * vv) : 0;
    }
    return scores;
}

namespace {

// The scores of the parts seen well enough to have one.
template <std::size_t N>
std::vector<double> scored(const std::array<double, N>& parts) {
    std::vector<double> out;
    for (const double p : parts) {
        if (!std::isnan(p)) out.push_back(p);
    }
    return out;
}

// The value num/den of the way up `v`, which it reorders.
double percentile(std::vector<double>& v, std::size_t num, std::size_t den) {
    const auto at = v.begin() + static_cast<std::ptrdiff_t>(v.size() * num / den);
    std::nth_element(v.begin(), at, v.end());
    return *at;
}

}  // namespace

// The score is that of the part at the 60th percentile, so a hand over a third of the print
// spoils a third of the parts, not the verdict, while a wrong pose agrees nowhere.
double PoseRefiner::agreement(const PartScores& parts) {
    std::vector<double> scores = scored(parts);
    return scores.empty() ? 0 : percentile(scores, 6, 10);
}

std::array<bool, PoseRefiner::kParts> PoseRefiner::uncoveredParts(const PartScores& parts) {
    std::array<bool, kParts> uncovered{};
    std::vector<double> scores = scored(parts);
    if (scores.empty()) return uncovered;
    const double least = std::max(kCoveredBelow, percentile(scores, 3, 4) - kCoveredBehindBest);
    for (std::size_t p = 0; p < kParts; ++p) uncovered[p] = parts[p] >= least;  // false for NaN
    return uncovered;
}

double PoseRefiner::median(const PartScores& parts, const std::array<bool, kParts>& among) {
    std::vector<double> scores;
    for (std::size_t p = 0; p < kParts; ++p) {
        if (among[p]) scores.push_back(parts[p]);
    }
    return scores.empty() ? 0 : percentile(scores, 1, 2);
}

bool PoseRefiner::align(const Level& level, const cv::Mat& frame, Refinement& r, int iterations,
                        bool wholePrint) const {
    const cv::Matx33d toLevel(level.scale, 0, 0, 0, level.scale, 0, 0, 0, 1);
    const cv::Matx33d normalise(1 / level.spread, 0, -level.centre.x / level.spread, 0, 1 / level.spread,
                                -level.centre.y / level.spread, 0, 0, 1);
    cv::Matx33d warp = r.homography * toLevel.inv() * normalise.inv();
    const std::size_t n = level.points.size();
    std::vector<float> seen(n);
    std::vector<unsigned char> valid(n);
    std::vector<double> residual(n), weight(n, 1.0), scratch;
    for (int it = 0; it < iterations; ++it) {
        std::size_t inside = 0;
        for (std::size_t i = 0; i < n; ++i) {
            valid[i] = sample(frame, apply(warp, level.points[i]), seen[i]);
            inside += valid[i];
        }
        if (inside < (n + 1) / 2) return false;
        const PartScores parts = partCorrelations(level, seen, valid);
        const auto uncovered = uncoveredParts(parts);
        r.correlation = agreement(parts);
        r.uncovered = median(parts, uncovered);
        r.coveredParts = 0;
        for (std::size_t p = 0; p < kParts; ++p) r.coveredParts += !std::isnan(parts[p]) && !uncovered[p];
        if (!wholePrint) {
            for (std::size_t i = 0; i < n; ++i)
                valid[i] = valid[i] && uncovered[static_cast<std::size_t>(level.parts[i])];
        }
        // The print's brightness and contrast, fitted over the pixels that agreed on the last step.
        double st = 0, sv = 0, stt = 0, stv = 0, sw = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!valid[i]) continue;
            const double t = level.values[i], v = seen[i], w = weight[i];
            st += w * t, sv += w * v, stt += w * t * t, stv += w * t * v, sw += w;
        }
        if (sw <= 0) return false;
        const double varT = stt - st * st / sw, covar = stv - st * sv / sw;
        const double gain = covar / varT, offset = (sv - gain * st) / sw;
        if (!(gain > 0.05)) return false;  // no likeness left, or a negative print
        scratch.clear();
        for (std::size_t i = 0; i < n; ++i) {
            if (!valid[i]) continue;
            residual[i] = (seen[i] - offset) / gain - level.values[i];
            scratch.push_back(std::abs(residual[i]));
        }
        // Tukey weights around a robust spread of the residuals: a glare or the edge of a hand
        // has no say at all.
        const auto mid = scratch.begin() + static_cast<std::ptrdiff_t>(scratch.size() / 2);
        std::nth_element(scratch.begin(), mid, scratch.end());
        const double cutoff = std::max(6.0, 4.685 * 1.4826 * *mid);
        Mat8 hessian = Mat8::zeros();
        Vec8 gradient = Vec8::all(0);
        for (std::size_t i = 0; i < n; ++i) {
            weight[i] = 0;
            if (!valid[i]) continue;
            const double r = residual[i], u = r / cutoff;
            if (std::abs(u) >= 1) continue;
            const double w = weight[i] = (1 - u * u) * (1 - u * u);
            const Vec8& s = level.steepest[i];
            for (int a = 0; a < 8; ++a) {
                gradient[a] += w * s[a] * r;
                for (int b = a; b < 8; ++b) hessian(a, b) += w * s[a] * s[b];
            }
        }
        for (int a = 0; a < 8; ++a)
            for (int b = 0; b < a; ++b) hessian(a, b) = hessian(b, a);
        Vec8 step;
        if (!cv::solve(hessian, gradient, step, cv::DECOMP_CHOLESKY)) return false;
        const cv::Matx33d update = warpOf(step);
        warp = warp * update.inv();
        double moved = 0;
        for (const cv::Point2d c : {cv::Point2d(-1, -1), cv::Point2d(1, -1), cv::Point2d(1, 1), cv::Point2d(-1, 1)})
            moved = std::max(moved, cv::norm(apply(update, c) - c) * level.spread);
        if (moved < kConverged) break;
    }
    r.homography = warp * normalise * toLevel;
    return true;
}

std::optional<Refinement> PoseRefiner::refine(const cv::Mat& frame, const cv::Matx33d& homography,
                                              double enough) const {
    if (levels_.empty()) return std::nullopt;
    // The finest level the frame resolves: picture pixels much finer than the frame's add
    // nothing but aliasing.
    const cv::Point2d c = levels_.front().centre;
    const cv::Point2d o = apply(homography, c), dx = apply(homography, c + cv::Point2d(1, 0)) - o,
                      dy = apply(homography, c + cv::Point2d(0, 1)) - o;
    const double framePerPixel = std::sqrt(std::abs(dx.x * dy.y - dx.y * dy.x));
    std::size_t fine = 0;
    while (fine + 1 < levels_.size() && levels_[fine + 1].scale >= 0.7 * framePerPixel) ++fine;
    const std::size_t coarse = std::min(fine + 1, levels_.size() - 1);
    // A step that carried the picture far from where its features put it has run away.
    const double reach = 0.2 * levels_.front().spread * std::max(1.0, framePerPixel);
    // The coarse level meets the frame at half its resolution: sampled at full resolution, a
    // frame sharper than the level aliases and narrows the pose the alignment pulls in from.
    cv::Matx33d toHalf;
    const cv::Mat half = coarse == fine ? cv::Mat() : halfAround(frame, homography, c, levels_.front().spread, toHalf);
    std::optional<Refinement> best;
    const auto attempt = [&](const cv::Matx33d& start, std::size_t from, bool wholePrint) {
        Refinement r;
        r.homography = start;
        for (std::size_t l = from + 1; l-- > fine;) {
            if (l == fine || half.empty()) {
                if (!align(levels_[l], frame, r, l == fine ? kFineIterations : kCoarseIterations, wholePrint)) return;
                continue;
            }
            r.homography = toHalf * r.homography;
            if (!align(levels_[l], half, r, kCoarseIterations, wholePrint)) return;
            r.homography = toHalf.inv() * r.homography;
        }
        for (const cv::Point2d k : {cv::Point2d(-1, -1), cv::Point2d(1, -1), cv::Point2d(1, 1), cv::Point2d(-1, 1)}) {
            const cv::Point2d corner = c + k * levels_.front().spread;
            if (cv::norm(apply(r.homography, corner) - apply(homography, corner)) > reach) return;
        }
        if (!best || r.correlation >= best->correlation) best = r;
    };
    attempt(homography, coarse, true);
    const bool agrees = best && best->correlation >= enough;
    // Even a pose that agrees is pulled aside by a hand over part of the print: the uncovered
    // parts alone finish it. One that does not agree may have been pulled away from the start.
    if (best && best->coveredParts > 0) attempt(best->homography, fine, false);
    if (!agrees) attempt(homography, coarse, false);
    return best;
}

}  // namespace velmora
