#include "platform/tracking/camera/TargetRecognizer.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/core/Error.h"

namespace velmora {

namespace {

constexpr int kThumbnailSide = 48;
constexpr int kMinReferenceFeatures = 40;

// Zero-mean, unit-norm float copy, so correlation is one dot product.
cv::Mat normalised(const cv::Mat& gray) {
    cv::Mat f;
    gray.convertTo(f, CV_32F);
    f -= cv::mean(f)[0];
    const double n = cv::norm(f);
    if (n > 1e-6) f /= n;
    return f;
}

cv::Size thumbnailSize(cv::Size s) {
    const double k = static_cast<double>(kThumbnailSide) / std::max(s.width, s.height);
    return {std::max(8, static_cast<int>(std::lround(s.width * k))),
            std::max(8, static_cast<int>(std::lround(s.height * k)))};
}

// Thumbnails are compared slightly blurred: the camera's image is never as sharp as the file.
cv::Mat thumbnailOf(const cv::Mat& gray, cv::Size size) {
    cv::Mat small;
    cv::resize(gray, small, size, 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, cv::Size(3, 3), 0.8);
    return normalised(small);
}

double cross(cv::Point2f o, cv::Point2f a, cv::Point2f b) {
    return static_cast<double>(a.x - o.x) * (b.y - o.y) - static_cast<double>(a.y - o.y) * (b.x - o.x);
}

bool inside(const std::vector<cv::Point2f>& polygon, cv::Point2f p) {
    return cv::pointPolygonTest(polygon, p, false) >= 0;
}

}  // namespace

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
      referenceOrb_(cv::ORB::create(options.referenceFeatures, 1.2f, 8, 5, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12)),
      frameOrb_(cv::ORB::create(options.frameFeatures, 1.2f, 8, 15, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12)) {}

int TargetRecognizer::addFile(const std::string& name, const std::string& path) {
    const cv::Mat gray = cv::imread(path, cv::IMREAD_GRAYSCALE);
    if (gray.empty()) throw Error("cannot read the reference picture of target " + name + ": " + path);
    return add(name, gray);
}

int TargetRecognizer::add(const std::string& name, const cv::Mat& gray) {
    ReferencePicture ref;
    ref.name = name;
    ref.scale = static_cast<double>(options_.referenceSide) / std::max(gray.cols, gray.rows);
    cv::Mat work;
    cv::resize(gray, work, cv::Size(), ref.scale, ref.scale, ref.scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    ref.size = work.size();
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    referenceOrb_->detectAndCompute(work, cv::noArray(), keypoints, descriptors);
    if (static_cast<int>(keypoints.size()) < kMinReferenceFeatures) {
        throw Error("the reference picture of target " + name + " has too few features to be found (" +
                    std::to_string(keypoints.size()) + ")");
    }
    cv::KeyPoint::convert(keypoints, ref.points);
    ref.thumbnail = thumbnailOf(work, thumbnailSize(work.size()));
    const int id = static_cast<int>(targets_.size());
    index_.add(descriptors, id);
    targets_.push_back(std::move(ref));
    return id;
}

void TargetRecognizer::describe(const cv::Mat& gray, FrameFeatures& frame) const {
    frameOrb_->detectAndCompute(gray, cv::noArray(), frame.keypoints, frame.descriptors);
    index_.match(frame.descriptors, options_.ratio, options_.maxDistance, frame.matches);
}

double TargetRecognizer::correlation(const cv::Mat& gray, const cv::Matx33d& homography, int t) const {
    const ReferencePicture& ref = target(t);
    const cv::Size size = ref.thumbnail.size();
    // Thumbnail pixel -> reference pixel -> frame pixel; sampled with a pre-blur matching the shrink.
    const double k = static_cast<double>(ref.size.width) / size.width;
    const cv::Matx33d toFrame = homography * cv::Matx33d(k, 0, k / 2 - 0.5, 0, k, k / 2 - 0.5, 0, 0, 1);
    cv::Mat pulled;
    cv::warpPerspective(gray, pulled, toFrame, size, cv::INTER_AREA | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    cv::GaussianBlur(pulled, pulled, cv::Size(3, 3), 0.8);
    return normalised(pulled).dot(ref.thumbnail);
}

std::optional<Detection> TargetRecognizer::locate(const FrameFeatures& frame, const cv::Mat& gray, int t,
                                                  const std::vector<cv::Point2f>* region) const {
    const ReferencePicture& ref = target(t);
    std::vector<cv::Point2f> from, to;
    for (const FeatureMatch& m : frame.matches) {
        if (m.target != t) continue;
        const cv::Point2f p = frame.keypoints[static_cast<std::size_t>(m.query)].pt;
        if (region != nullptr && !inside(*region, p)) continue;
        from.push_back(ref.points[static_cast<std::size_t>(m.feature)]);
        to.push_back(p);
    }
    if (static_cast<int>(from.size()) < options_.minMatches) return std::nullopt;
    std::vector<unsigned char> mask;
    const cv::Mat h = cv::findHomography(from, to, cv::RANSAC, options_.ransacPixels, mask, 2000, 0.995);
    if (h.empty()) return std::nullopt;
    Detection d;
    d.target = t;
    d.homography = cv::Matx33d(h);
    d.inliers = cv::countNonZero(mask);
    if (d.inliers < options_.minInliers) return std::nullopt;
    if (!plausibleQuad(project(d.homography, ref.outline()), gray.size())) return std::nullopt;
    d.correlation = correlation(gray, d.homography, t);
    if (d.correlation < options_.minCorrelation) return std::nullopt;
    return d;
}

std::vector<Detection> TargetRecognizer::detectAll(const FrameFeatures& frame, const cv::Mat& gray) const {
    std::vector<int> count(targets_.size(), 0);
    for (const FeatureMatch& m : frame.matches) ++count[static_cast<std::size_t>(m.target)];
    std::vector<Detection> found;
    for (int t = 0; t < static_cast<int>(targets_.size()); ++t) {
        if (count[static_cast<std::size_t>(t)] < options_.minMatches) continue;
        if (auto d = locate(frame, gray, t)) found.push_back(*d);
    }
    return found;
}

}  // namespace velmora
