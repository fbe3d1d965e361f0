#include "platform/tracking/camera/TargetScore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iomanip>

#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/tracking/camera/GrayPicture.h"

namespace velmora {

namespace {

constexpr int kSide = 480;  // the size recognition describes a reference at
constexpr int kGrid = 8;
constexpr int kWantedFeatures = 800;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The third of the picture with the fewest features, in a designer's words.
std::string emptiestPart(const std::vector<cv::KeyPoint>& keypoints, cv::Size size) {
    static const std::array<const char*, 9> names{"top left", "top",         "top right", "left",        "centre",
                                                  "right",    "bottom left", "bottom",    "bottom right"};
    std::array<int, 9> count{};
    for (const auto& k : keypoints) {
        const int cx = std::min(2, static_cast<int>(k.pt.x * 3 / size.width));
        const int cy = std::min(2, static_cast<int>(k.pt.y * 3 / size.height));
        ++count[static_cast<std::size_t>(cy * 3 + cx)];
    }
    return names[static_cast<std::size_t>(std::min_element(count.begin(), count.end()) - count.begin())];
}

}  // namespace

TargetRating rateTarget(const cv::Mat& gray) {
    TargetRating r;
    const double k = static_cast<double>(kSide) / std::max(gray.cols, gray.rows);
    cv::Mat work;
    cv::resize(gray, work, cv::Size(), k, k, k < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);

    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors;
    cv::ORB::create(2000, 1.2f, 8, 5)->detectAndCompute(work, cv::noArray(), keypoints, descriptors);
    r.features = static_cast<int>(keypoints.size());

    std::array<int, kGrid * kGrid> cells{};
    for (const auto& p : keypoints) {
        const int cx = std::min(kGrid - 1, static_cast<int>(p.pt.x * kGrid / work.cols));
        const int cy = std::min(kGrid - 1, static_cast<int>(p.pt.y * kGrid / work.rows));
        ++cells[static_cast<std::size_t>(cy * kGrid + cx)];
    }
    r.spread =
        static_cast<double>(std::count_if(cells.begin(), cells.end(), [](int c) { return c > 0; })) / cells.size();

    // A feature repeats when another one, somewhere else, has nearly the same descriptor:
    // recognition cannot tell them apart.
    int repeated = 0;
    if (!descriptors.empty()) {
        std::vector<std::vector<cv::DMatch>> knn;
        cv::BFMatcher(cv::NORM_HAMMING).knnMatch(descriptors, descriptors, knn, 2);
        for (const auto& m : knn) {
            if (m.size() < 2) continue;
            const cv::DMatch& other = m[0].trainIdx == m[0].queryIdx ? m[1] : m[0];
            const double apart = cv::norm(keypoints[static_cast<std::size_t>(other.queryIdx)].pt -
                                          keypoints[static_cast<std::size_t>(other.trainIdx)].pt);
            if (other.distance < 40 && apart > 12) ++repeated;
        }
    }
    r.repeated = r.features > 0 ? static_cast<double>(repeated) / r.features : 0;

    std::vector<uchar> levels(work.begin<uchar>(), work.end<uchar>());
    std::sort(levels.begin(), levels.end());
    r.contrast = levels.empty() ? 0 : levels[levels.size() * 95 / 100] - levels[levels.size() * 5 / 100];

    // A picture without features, or made of one motif repeated, cannot be found however
    // well it does otherwise: those two scale the whole score down.
    const double base = 40 * clamp01(static_cast<double>(r.features) / kWantedFeatures) +
                        25 * clamp01(r.spread / 0.85) + 20 * clamp01(1 - r.repeated / 0.3) +
                        15 * clamp01(r.contrast / 150);
    const double score = base * clamp01(r.features / 150.0) * (1 - clamp01((r.repeated - 0.1) / 0.5));
    r.score = static_cast<int>(std::lround(score));

    if (r.features < kWantedFeatures) {
        r.advice.push_back("few corner features (" + std::to_string(r.features) +
                           "): add fine detail, lettering or texture; flat colour and soft gradients give none");
    }
    if (r.spread < 0.75) {
        r.advice.push_back("features gather in part of the picture: add detail to the " +
                           emptiestPart(keypoints, work.size()));
    }
    if (r.repeated > 0.1) {
        r.advice.push_back(std::to_string(static_cast<int>(std::lround(r.repeated * 100))) +
                           "% of features repeat elsewhere: break up tiles, grids, stripes and repeated logos");
    }
    if (r.contrast < 100) {
        r.advice.push_back("low contrast: widen the tonal range with darker darks and lighter lights");
    }
    return r;
}

int targetScore(const std::vector<std::string>& images, std::ostream& out) {
    int status = 0;
    for (const std::string& file : images) {
        const cv::Mat gray = readGrayPicture(file);
        if (gray.empty()) {
            out << file << ": cannot read this picture\n";
            status = 1;
            continue;
        }
        const TargetRating r = rateTarget(gray);
        const char* verdict = r.score >= 80 ? "good target" : r.score >= 60 ? "usable" : "poor target";
        out << file << ": " << r.score << "/100 " << verdict << " (features " << r.features << ", spread "
            << std::lround(r.spread * 100) << "%, repeated " << std::lround(r.repeated * 100) << "%, contrast "
            << std::lround(r.contrast) << ")\n";
        for (const auto& a : r.advice) out << "  - " << a << "\n";
    }
    return status;
}

}  // namespace velmora
