#pragma once
// Nearest-neighbour search for 256-bit binary descriptors over the reference features of
// every target at once: one contiguous table scanned with hardware popcount, so adding a
// target costs a longer scan of the same cache-friendly rows and no per-target pass. The
// ratio test compares the best match with the second best across all targets, which
// throws away features that look alike on two targets before any homography is fitted.
#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace velmora {

struct FeatureMatch {
    int query = 0;    // row of the frame's descriptors
    int target = 0;   // which target the matched reference feature belongs to
    int feature = 0;  // index of that feature within its target
    int distance = 0;
};

class HammingIndex {
public:
    // Appends the rows of `descriptors` (CV_8U, 32 bytes a row) as features of `target`.
    void add(const cv::Mat& descriptors, int target);
    void clear();
    [[nodiscard]] std::size_t size() const { return rows_.size(); }

    // Matches each query row whose best distance is at most `maxDistance` and below
    // `ratio` times the second best. Runs in parallel over the queries on OpenCV's pool.
    void match(const cv::Mat& queries, float ratio, int maxDistance, std::vector<FeatureMatch>& out) const;

private:
    using Row = std::array<std::uint64_t, 4>;
    std::vector<Row> rows_;
    std::vector<int> target_;
    std::vector<int> feature_;
};

}  // namespace velmora
