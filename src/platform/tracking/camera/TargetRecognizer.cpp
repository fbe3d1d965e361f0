#include "platform/tracking/camera/TargetRecognizer.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/core/Error.h"
#include "platform/tracking/camera/GrayPicture.h"

namespace velmora {

namespace {

constexpr int kThumbnailSide = 64;
constexpr int kBlocks = 4;        // thumbnails are compared in kBlocks x kBlocks blocks
constexpr double kFlatBlock = 4;  // grey-level deviation below which a block has no texture
constexpr int kMinReferenceFeatures = 40;
constexpr int kGridColumns = 8;
constexpr int kGridRows = 6;
constexpr int kLevels = 8;
constexpr double kScale = 1.2;
constexpr int kPatchSize = 31;
constexpr int kPatchRadius = kPatchSize / 2;
constexpr int kReferenceMargin = 5;  // features right at a print's edge count
constexpr int kFastThreshold = 12;
// Enough for a print whose matches are a third right; a frame without it gives up sooner.
constexpr int kRansacIterations = 500;
constexpr int kRhoIterations = 1000;  // RHO's samples are tested far more cheaply
constexpr int kTurnBins = 12;         // of 30 degrees, for the turn of a match
constexpr int kMinViewMatches = 3;    // of one view within one turn, for that view to take part

// The views of each picture described at load: as printed, and turned away from the camera
// by about 45 and 60 degrees (squeezed by 1/cos) about axes spread over half a turn, closer
// together the stronger the squeeze.
std::vector<SimulatedView> makeViews() {
    std::vector<SimulatedView> views{{1, 0}};
    for (const double tilt : {std::sqrt(2.0), 2.0}) {
        for (double angle = 0; angle < 180; angle += 72 / tilt) views.push_back({tilt, angle});
    }
    return views;
}

cv::Size thumbnailSize(cv::Size s) {
    const double k = static_cast<double>(kThumbnailSide) / std::max(s.width, s.height);
    return {std::max(kBlocks * 4, static_cast<int>(std::lround(s.width * k))),
            std::max(kBlocks * 4, static_cast<int>(std::lround(s.height * k)))};
}

// Thumbnails are compared slightly blurred: the camera's image is never as sharp as the file.
cv::Mat thumbnailOf(const cv::Mat& gray, cv::Size size) {
    cv::Mat small;
    cv::resize(gray, small, size, 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(3, 3), 0.8);
    small.convertTo(small, CV_32F);
    return small;
}

// Correlation of two thumbnails, block by block, over the blocks that have texture in the
// reference: the score is that of the block at the 60th percentile, so a hand over a third
// of the print spoils a third of the blocks, not the verdict, while a wrong pose
// correlates nowhere.
double blockCorrelation(const cv::Mat& seen, const cv::Mat& reference) {
    std::vector<double> scores;
    for (int by = 0; by < kBlocks; ++by) {
        for (int bx = 0; bx < kBlocks; ++bx) {
            const cv::Rect r(bx * reference.cols / kBlocks, by * reference.rows / kBlocks, reference.cols / kBlocks,
                             reference.rows / kBlocks);
            cv::Scalar refMean, refDev, seenMean, seenDev;
            cv::meanStdDev(reference(r), refMean, refDev);
            if (refDev[0] < kFlatBlock) continue;
            cv::meanStdDev(seen(r), seenMean, seenDev);
            if (seenDev[0] < 1e-3) {
                scores.push_back(0);
                continue;
            }
            const double covariance = (reference(r) - refMean[0]).dot(seen(r) - seenMean[0]) / r.area();
            scores.push_back(covariance / (refDev[0] * seenDev[0]));
        }
    }
    if (scores.empty()) return 0;
    const std::size_t at = scores.size() * 6 / 10;
    std::nth_element(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(at), scores.end());
    return scores[at];
}

double cross(cv::Point2f o, cv::Point2f a, cv::Point2f b) {
    return static_cast<double>(a.x - o.x) * (b.y - o.y) - static_cast<double>(a.y - o.y) * (b.x - o.x);
}

bool inside(const std::vector<cv::Point2f>& polygon, cv::Point2f p) {
    return cv::pointPolygonTest(polygon, p, false) >= 0;
}

// Half-widths of the rows of the disc a corner's orientation is measured over.
const std::array<int, kPatchRadius + 1>& discSpans() {
    static const std::array<int, kPatchRadius + 1> spans = [] {
        std::array<int, kPatchRadius + 1> s{};
        for (int dy = 0; dy <= kPatchRadius; ++dy) {
            s[static_cast<std::size_t>(dy)] =
                static_cast<int>(std::sqrt(static_cast<double>(kPatchRadius * kPatchRadius - dy * dy)));
        }
        return s;
    }();
    return spans;
}

// Orientation of a corner by the intensity centroid of the disc around it, in degrees;
// `image` has kPatchRadius pixels of picture or border around `p`. The rows above and below
// the centre are summed in pairs: their x moments add and their y moments subtract.
float centroidAngle(const cv::Mat& image, cv::Point p) {
    const auto& spans = discSpans();
    const std::size_t step = image.step1();
    const uchar* centre = image.ptr<uchar>(p.y) + p.x;
    int m01 = 0, m10 = 0;
    for (int dx = -kPatchRadius; dx <= kPatchRadius; ++dx) m10 += dx * centre[dx];
    for (int dy = 1; dy <= kPatchRadius; ++dy) {
        const int span = spans[static_cast<std::size_t>(dy)];
        const uchar* below = centre + static_cast<std::size_t>(dy) * step;
        const uchar* above = centre - static_cast<std::size_t>(dy) * step;
        int difference = 0;
        for (int dx = -span; dx <= span; ++dx) {
            difference += below[dx] - above[dx];
            m10 += dx * (below[dx] + above[dx]);
        }
        m01 += dy * difference;
    }
    return cv::fastAtan2(static_cast<float>(m01), static_cast<float>(m10));
}

// The corners of one pyramid level `l`, in its own pixels, dealt out cell by cell, strongest
// first, so that a faint but textured part of the frame gets its share next to a
// high-contrast one.
void levelCorners(const cv::Mat& level, int l, int wanted, int margin, std::vector<cv::KeyPoint>& out) {
    // Corners closer to the border than the disc's radius see a mirrored border.
    cv::Mat padded = level;
    cv::Point shift(0, 0);
    if (margin < kPatchRadius) {
        cv::copyMakeBorder(level, padded, kPatchRadius, kPatchRadius, kPatchRadius, kPatchRadius,
                           cv::BORDER_REFLECT_101);
        shift = cv::Point(kPatchRadius, kPatchRadius);
    }
    std::vector<cv::KeyPoint> corners;
    cv::FAST(level, corners, kFastThreshold, true);
    std::array<std::vector<const cv::KeyPoint*>, kGridColumns * kGridRows> cells;
    for (const cv::KeyPoint& k : corners) {
        const cv::Point p(cvRound(k.pt.x), cvRound(k.pt.y));
        if (p.x < margin || p.y < margin || p.x >= level.cols - margin || p.y >= level.rows - margin) continue;
        cells[static_cast<std::size_t>(std::min(kGridRows - 1, p.y * kGridRows / level.rows) * kGridColumns +
                                       std::min(kGridColumns - 1, p.x * kGridColumns / level.cols))]
            .push_back(&k);
    }
    const auto stronger = [](const cv::KeyPoint* a, const cv::KeyPoint* b) { return a->response > b->response; };
    const auto levelWanted = static_cast<std::size_t>(wanted);
    // No cell gives more than a few times its even share, so only that many need ordering.
    const std::size_t deepest = 4 * levelWanted / cells.size() + 4;
    for (auto& cell : cells) {
        const std::size_t keep = std::min(deepest, cell.size());
        std::partial_sort(cell.begin(), cell.begin() + static_cast<std::ptrdiff_t>(keep), cell.end(), stronger);
        cell.resize(keep);
    }
    std::size_t taken = 0;
    for (std::size_t rank = 0; taken < levelWanted; ++rank) {
        bool any = false;
        for (const auto& cell : cells) {
            if (rank >= cell.size() || taken >= levelWanted) continue;
            const cv::KeyPoint& k = *cell[rank];
            out.emplace_back(k.pt, static_cast<float>(kPatchSize),
                             centroidAngle(padded, cv::Point(cvRound(k.pt.x), cvRound(k.pt.y)) + shift), k.response, l);
            ++taken;
            any = true;
        }
        if (!any) break;
    }
}

// How many corners a picture gets and where.
struct CornerBudget {
    int wanted = 0;
    int margin = 0;      // pixels from the border, at every scale
    double decay = 1.0;  // each coarser scale gets this times the corners of the one before it
};

// Corners at every scale, the strongest few of each cell of a grid per scale: a busy area
// (lettering, a checkerboard) would otherwise take every slot a plain detector has and
// leave none elsewhere. Only corners where `keep` is set count, when it is given. Each is
// described on the pyramid level it was found in, so ORB builds no second pyramid; its
// description and position are then those of the picture's own pixels.
void describeCorners(const cv::Mat& gray, const CornerBudget& budget, const cv::Mat& keep, cv::Feature2D& orb,
                     std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) {
    std::vector<cv::Mat> levels{gray};
    for (int l = 1; l < kLevels; ++l) {
        const double scale = std::pow(kScale, l);
        const cv::Size size(cvRound(gray.cols / scale), cvRound(gray.rows / scale));
        if (size.width <= 2 * budget.margin + kPatchSize || size.height <= 2 * budget.margin + kPatchSize) break;
        levels.emplace_back();
        cv::resize(levels[levels.size() - 2], levels.back(), size, 0, 0, cv::INTER_LINEAR_EXACT);
    }
    const double decay = budget.decay;
    const double first = decay < 1 ? budget.wanted * (1 - decay) / (1 - std::pow(decay, kLevels))
                                   : budget.wanted / static_cast<double>(kLevels);
    std::vector<std::vector<cv::KeyPoint>> found(levels.size());
    std::vector<cv::Mat> described(levels.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(levels.size())), [&](const cv::Range& range) {
        for (int l = range.start; l < range.end; ++l) {
            const auto at = static_cast<std::size_t>(l);
            std::vector<cv::KeyPoint>& level = found[at];
            levelCorners(levels[at], l, cvRound(first * std::pow(decay, l)), budget.margin, level);
            const auto scale = static_cast<float>(std::pow(kScale, l));
            if (!keep.empty()) {
                std::erase_if(level, [&](const cv::KeyPoint& k) {
                    return keep.at<uchar>(cvRound(k.pt.y * scale), cvRound(k.pt.x * scale)) == 0;
                });
            }
            if (level.empty()) continue;
            for (cv::KeyPoint& k : level) k.octave = 0;
            orb.compute(levels[at], level, described[at]);
            for (cv::KeyPoint& k : level) {
                k.pt *= scale;
                k.size = static_cast<float>(kPatchSize * std::pow(kScale, l));
                k.octave = l;
            }
        }
    });
    keypoints.clear();
    descriptors.release();
    for (std::size_t l = 0; l < levels.size(); ++l) {
        keypoints.insert(keypoints.end(), found[l].begin(), found[l].end());
        if (!described[l].empty()) descriptors.push_back(described[l]);
    }
}

}  // namespace

const std::vector<SimulatedView>& simulatedViews() {
    static const std::vector<SimulatedView> views = makeViews();
    return views;
}

Quad ReferencePicture::outline() const {
    const auto w = static_cast<float>(size.width);
    const auto h = static_cast<float>(size.height);
    return {cv::Point2f{0, 0}, cv::Point2f{w, 0}, cv::Point2f{w, h}, cv::Point2f{0, h}};
}

Quad project(const cv::Matx33d& homography, const Quad& quad) {
    std::vector<cv::Point2f> in(quad.begin(), quad.end()), out;
    cv::perspectiveTransform(in, out, homography);
    return {out[0], out[1], out[2], out[3]};
}

bool plausibleQuad(const Quad& q, cv::Size frame) {
    // Image y points down, so a picture seen from its front turns clockwise: all positive.
    for (int i = 0; i < 4; ++i) {
        if (!std::isfinite(q[static_cast<std::size_t>(i)].x) || !std::isfinite(q[static_cast<std::size_t>(i)].y)) {
            return false;
        }
        const cv::Point2f a = q[static_cast<std::size_t>(i)];
        const cv::Point2f b = q[static_cast<std::size_t>((i + 1) % 4)];
        const cv::Point2f c = q[static_cast<std::size_t>((i + 2) % 4)];
        if (cross(a, b, c) <= 0) return false;
        // Corners sharper than about 18 degrees come from a fit gone wrong, not a view.
        const cv::Point2f u = a - b, v = c - b;
        const double nu = std::hypot(u.x, u.y), nv = std::hypot(v.x, v.y);
        if (nu < 8 || nv < 8) return false;
        if (std::abs(u.dot(v)) / (nu * nv) > 0.95) return false;
    }
    const double area = std::abs(cv::contourArea(std::vector<cv::Point2f>(q.begin(), q.end())));
    const double frameArea = static_cast<double>(frame.area());
    if (area < 0.002 * frameArea || area > 16 * frameArea) return false;
    // Opposite sides differing more than fivefold: a view no camera takes of a flat print.
    for (int i = 0; i < 2; ++i) {
        const double s1 = cv::norm(q[static_cast<std::size_t>(i)] - q[static_cast<std::size_t>(i + 1)]);
        const double s2 = cv::norm(q[static_cast<std::size_t>(i + 2)] - q[static_cast<std::size_t>((i + 3) % 4)]);
        if (std::max(s1, s2) > 5 * std::min(s1, s2)) return false;
    }
    return true;
}

TargetRecognizer::TargetRecognizer(RecognizerOptions options)
    : options_(options),
      referenceOrb_(cv::ORB::create(options.referenceFeatures, static_cast<float>(kScale), kLevels, kReferenceMargin, 0,
                                    2, cv::ORB::HARRIS_SCORE, kPatchSize, kFastThreshold)),
      frameOrb_(cv::ORB::create(options.frameFeatures, static_cast<float>(kScale), kLevels, kPatchRadius, 0, 2,
                                cv::ORB::HARRIS_SCORE, kPatchSize, kFastThreshold)) {}

cv::Mat readReferencePicture(const std::string& name, const std::string& path) {
    cv::Mat gray = readGrayPicture(path);
    if (gray.empty()) throw Error("cannot read the reference picture of target " + name + ": " + path);
    return gray;
}

int TargetRecognizer::addFile(const std::string& name, const std::string& path) {
    return add(name, readReferencePicture(name, path));
}

int TargetRecognizer::add(const std::string& name, const cv::Mat& gray) {
    std::vector<DescribedTarget> one;
    one.push_back(describeTarget(name, gray));
    return insert(std::move(one));
}

int TargetRecognizer::insert(std::vector<DescribedTarget> described) {
    const int first = static_cast<int>(targets_.size());
    for (DescribedTarget& d : described) {
        index_.add(d.descriptors, static_cast<int>(targets_.size()), d.picture.points);
        targets_.push_back(std::move(d.picture));
    }
    index_.build();
    return first;
}

DescribedTarget TargetRecognizer::describeTarget(const std::string& name, const cv::Mat& gray) const {
    ReferencePicture ref;
    ref.name = name;
    ref.scale = static_cast<double>(options_.referenceSide) / std::max(gray.cols, gray.rows);
    cv::Mat work;
    cv::resize(gray, work, cv::Size(), ref.scale, ref.scale, ref.scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    ref.size = work.size();
    cv::Mat descriptors;
    for (const SimulatedView& view : simulatedViews()) {
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat viewDescriptors;
        const cv::Matx23d toView = describeView(work, view, keypoints, viewDescriptors);
        if (view.tilt == 1 && static_cast<int>(keypoints.size()) < kMinReferenceFeatures) {
            throw Error("the reference picture of target " + name + " has too few features to be found (" +
                        std::to_string(keypoints.size()) + ")");
        }
        cv::Matx23d back;
        cv::invertAffineTransform(toView, back);
        for (const auto& k : keypoints) {
            ref.points.emplace_back(back * cv::Vec3d(k.pt.x, k.pt.y, 1));
            ref.angles.push_back(k.angle);
            ref.views.push_back(static_cast<int>(&view - simulatedViews().data()));
        }
        descriptors.push_back(viewDescriptors);
    }
    ref.thumbnail = thumbnailOf(work, thumbnailSize(work.size()));
    ref.refiner = PoseRefiner(work);
    ref.picture = work;
    return {std::move(ref), descriptors};
}

cv::Matx23d TargetRecognizer::describeView(const cv::Mat& work, const SimulatedView& view,
                                           std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) const {
    if (view.tilt == 1) {
        // Every scale gets the same share: a print is seen far more often smaller than its file.
        describeCorners(work, {options_.referenceFeatures, kReferenceMargin}, cv::Mat(), *referenceOrb_, keypoints,
                        descriptors);
        return {1, 0, 0, 0, 1, 0};
    }
    // The picture turned by the view's angle and squeezed across by its tilt, as a print
    // turned away from the camera looks; blurred along the squeeze first, as a lens would.
    const cv::Point2f centre(static_cast<float>(work.cols) / 2, static_cast<float>(work.rows) / 2);
    cv::Matx23d toView = cv::getRotationMatrix2D(centre, view.angle, 1.0);
    std::vector<cv::Point2f> corners{{0, 0},
                                     {static_cast<float>(work.cols), 0},
                                     {static_cast<float>(work.cols), static_cast<float>(work.rows)},
                                     {0, static_cast<float>(work.rows)}};
    cv::transform(corners, corners, toView);
    const cv::Rect2f box = cv::boundingRect(corners);
    toView(0, 2) -= box.x, toView(1, 2) -= box.y;
    for (int c = 0; c < 3; ++c) toView(0, c) /= view.tilt;
    cv::Matx23d unsqueezed = toView;
    for (int c = 0; c < 3; ++c) unsqueezed(0, c) *= view.tilt;
    const cv::Size turnedSize(cvCeil(box.width), cvCeil(box.height));
    cv::Mat turned, mask, squeezed;
    cv::warpAffine(work, turned, unsqueezed, turnedSize, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::GaussianBlur(turned, turned, cv::Size(0, 0), 0.8 * std::sqrt(view.tilt * view.tilt - 1), 0.01);
    const cv::Size size(cvRound(turnedSize.width / view.tilt), turnedSize.height);
    cv::resize(turned, squeezed, size, 0, 0, cv::INTER_LINEAR);
    // Only corners on the picture count: the replicated border around it is not printed.
    cv::warpAffine(cv::Mat(work.size(), CV_8U, cv::Scalar(255)), mask, toView, size, cv::INTER_NEAREST);
    cv::erode(mask, mask, cv::Mat(), cv::Point(-1, -1), kReferenceMargin);
    describeCorners(squeezed, {options_.viewFeatures, kReferenceMargin}, mask, *referenceOrb_, keypoints, descriptors);
    return toView;
}

void TargetRecognizer::describe(const cv::Mat& gray, FrameFeatures& frame) const {
    describeFeatures(gray, frame);
    matchFeatures(frame);
}

void TargetRecognizer::describeFeatures(const cv::Mat& gray, FrameFeatures& frame) const {
    describeCorners(gray, {options_.frameFeatures, kPatchRadius, 1 / kScale}, cv::Mat(), *frameOrb_, frame.keypoints,
                    frame.descriptors);
}

void TargetRecognizer::matchFeatures(FrameFeatures& frame) const {
    index_.match(frame.descriptors, options_.ratio, options_.maxDistance, frame.matches);
}

double TargetRecognizer::correlation(const cv::Mat& gray, const cv::Matx33d& homography, int t) const {
    const ReferencePicture& ref = target(t);
    // Pulled back at twice the thumbnail's size and then shrunk, so the frame is averaged
    // rather than point-sampled.
    const cv::Size size = ref.thumbnail.size(), twice(size.width * 2, size.height * 2);
    const double k = static_cast<double>(ref.size.width) / twice.width;
    const cv::Matx33d toFrame = homography * cv::Matx33d(k, 0, k / 2 - 0.5, 0, k, k / 2 - 0.5, 0, 0, 1);
    cv::Mat pulled;
    cv::warpPerspective(gray, pulled, toFrame, twice, cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    return blockCorrelation(thumbnailOf(pulled, size), ref.thumbnail);
}

std::optional<Detection> TargetRecognizer::locate(const FrameFeatures& frame, const cv::Mat& gray, int t,
                                                  const std::vector<cv::Point2f>* region) const {
    const ReferencePicture& ref = target(t);
    // Right matches turn the same way: the print's roll, give or take its tilt. Matches
    // outside the commonest turn of their view of the picture are dropped before the fit,
    // and chance matches, which turn every way, rarely leave enough to try one.
    const std::size_t views = simulatedViews().size();
    std::vector<const FeatureMatch*> mine;
    std::vector<std::array<int, kTurnBins>> turns(views);
    const auto turnOf = [&](const FeatureMatch& m) {
        const float turn =
            frame.keypoints[static_cast<std::size_t>(m.query)].angle - ref.angles[static_cast<std::size_t>(m.feature)];
        return static_cast<int>(std::floor((turn + 720.0f) / (360.0f / kTurnBins))) % kTurnBins;
    };
    const auto viewOf = [&](const FeatureMatch& m) {
        return static_cast<std::size_t>(ref.views[static_cast<std::size_t>(m.feature)]);
    };
    for (const FeatureMatch& m : frame.matches) {
        if (m.target != t) continue;
        if (region != nullptr && !inside(*region, frame.keypoints[static_cast<std::size_t>(m.query)].pt)) continue;
        mine.push_back(&m);
        ++turns[viewOf(m)][static_cast<std::size_t>(turnOf(m))];
    }
    std::vector<int> peaks(views, -1);
    for (std::size_t v = 0; v < views; ++v) {
        int best = kMinViewMatches - 1;
        for (int b = 0; b < kTurnBins; ++b) {
            const auto& h = turns[v];
            const int around = h[static_cast<std::size_t>((b + kTurnBins - 1) % kTurnBins)] +
                               h[static_cast<std::size_t>(b)] + h[static_cast<std::size_t>((b + 1) % kTurnBins)];
            if (around > best) best = around, peaks[v] = b;
        }
    }
    std::vector<const FeatureMatch*> kept;
    for (const FeatureMatch* m : mine) {
        const int peak = peaks[viewOf(*m)];
        if (peak < 0) continue;
        const int off = (turnOf(*m) - peak + kTurnBins) % kTurnBins;
        if (off > 1 && off < kTurnBins - 1) continue;
        kept.push_back(m);
    }
    if (static_cast<int>(kept.size()) < options_.minMatches) return std::nullopt;
    std::vector<cv::Point2f> from, to;
    const auto pointsOf = [&](const std::vector<const FeatureMatch*>& matches) {
        from.clear();
        to.clear();
        for (const FeatureMatch* m : matches) {
            from.push_back(ref.points[static_cast<std::size_t>(m->feature)]);
            to.push_back(frame.keypoints[static_cast<std::size_t>(m->query)].pt);
        }
    };
    pointsOf(kept);
    // The sampling with local optimisation settles a print, or gives up on chance matches,
    // in a fraction of plain RANSAC's time. Where it found a well-supported model that a
    // check then refused, independent samples get one more try: RHO's, which draws its
    // first samples from the front of the list, so the closest matches go there. On chance
    // matches that try takes a few tenths of a millisecond, where plain RANSAC's 500
    // samples took 4-5 ms.
    int inliers = 0;
    if (auto d = verify(from, to, gray, t, cv::USAC_DEFAULT, &inliers)) return d;
    if (inliers <= options_.minInliers) return std::nullopt;
    std::stable_sort(kept.begin(), kept.end(),
                     [](const FeatureMatch* a, const FeatureMatch* b) { return a->distance < b->distance; });
    pointsOf(kept);
    return verify(from, to, gray, t, cv::RHO, nullptr);
}

std::optional<Detection> TargetRecognizer::verify(const std::vector<cv::Point2f>& from,
                                                  const std::vector<cv::Point2f>& to, const cv::Mat& gray, int t,
                                                  int method, int* inliers) const {
    const ReferencePicture& ref = target(t);
    std::vector<unsigned char> mask;
    const cv::Mat h = cv::findHomography(from, to, method, options_.ransacPixels, mask,
                                         method == cv::RHO ? kRhoIterations : kRansacIterations, 0.995);
    if (h.empty()) return std::nullopt;
    Detection d;
    d.target = t;
    d.homography = cv::Matx33d(h);
    d.inliers = cv::countNonZero(mask);
    if (inliers != nullptr) *inliers = d.inliers;
    if (d.inliers < options_.minInliers) return std::nullopt;
    if (!plausibleQuad(project(d.homography, ref.outline()), gray.size())) return std::nullopt;
    if (correlation(gray, d.homography, t) < options_.minCorrelation) return std::nullopt;
    const auto refined = ref.refiner.refine(gray, d.homography, options_.minAlignment);
    if (!options_.aligned(refined)) return std::nullopt;
    if (!plausibleQuad(project(refined->homography, ref.outline()), gray.size())) return std::nullopt;
    d.homography = refined->homography;
    d.correlation = refined->correlation;
    return d;
}

std::vector<int> TargetRecognizer::candidates(const FrameFeatures& frame) const {
    std::vector<int> count(targets_.size(), 0);
    for (const FeatureMatch& m : frame.matches) ++count[static_cast<std::size_t>(m.target)];
    std::vector<int> order;
    for (int t = 0; t < static_cast<int>(targets_.size()); ++t) {
        if (count[static_cast<std::size_t>(t)] >= options_.minMatches) order.push_back(t);
    }
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return count[static_cast<std::size_t>(a)] > count[static_cast<std::size_t>(b)];
    });
    if (static_cast<int>(order.size()) > options_.maxCandidates)
        order.resize(static_cast<std::size_t>(options_.maxCandidates));
    return order;
}

std::vector<Detection> TargetRecognizer::detectAll(const FrameFeatures& frame, const cv::Mat& gray) const {
    const std::vector<int> tried = candidates(frame);
    std::vector<std::optional<Detection>> fits(tried.size());
    cv::parallel_for_(cv::Range(0, static_cast<int>(tried.size())), [&](const cv::Range& range) {
        for (int i = range.start; i < range.end; ++i) {
            fits[static_cast<std::size_t>(i)] = locate(frame, gray, tried[static_cast<std::size_t>(i)]);
        }
    });
    std::vector<Detection> found;
    for (const auto& f : fits) {
        if (f) found.push_back(*f);
    }
    return found;
}

}  // namespace velmora
