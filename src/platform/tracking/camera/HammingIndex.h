#pragma once
// Nearest-neighbour search for 256-bit binary descriptors over the reference features of
// all targets at once. A multi-probe locality-sensitive hash: several tables, each keyed
// on its own set of descriptor bits that split the rows evenly, are probed at the query's key and at every key one
// bit away; only the rows found there are compared in full. The key grows by one bit each
// time the rows double, so the rows compared per query stay about the same however many
// targets there are. The ratio test compares the best row with the second best across all
// targets, which drops features that look alike on two targets before any fit is tried;
// rows of one target within a few pixels of each other are one point seen in several
// views of the picture, and do not compete.
#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/core/HugePageAllocator.h"

namespace velmora {

struct FeatureMatch {
    int query = 0;    // row of the frame's descriptors
    int target = 0;   // which target the matched reference feature belongs to
    int feature = 0;  // index of that feature within its target
    int distance = 0;
};

class HammingIndex {
public:
    // Appends the rows of `descriptors` (CV_8U, 32 bytes a row) as features of `target`, at
    // `points` in the target's picture. They are searched once build() has run.
    void add(const cv::Mat& descriptors, int target, const std::vector<cv::Point2f>& points);
    void build();
    [[nodiscard]] std::size_t size() const { return rows_.size(); }

    // Matches each query row whose best distance is at most `maxDistance` and below
    // `ratio` times the second best. Runs in parallel over the queries on OpenCV's pool.
    void match(const cv::Mat& queries, float ratio, int maxDistance, std::vector<FeatureMatch>& out) const;

private:
    using Row = std::array<std::uint64_t, 4>;
    struct Origin {
        int target;
        int feature;
        cv::Point2f point;
    };
    struct Table {
        std::vector<int> bits;   // descriptor bit positions forming the key
        std::vector<int> start;  // per key: first entry in `data`
        // The rows' descriptors grouped by key, read straight through, and where they came
        // from, in the same order.
        std::vector<Row, HugePageAllocator<Row>> data;
        std::vector<Origin, HugePageAllocator<Origin>> origins;
        [[nodiscard]] unsigned key(const Row& r) const;
    };
    struct Nearest {
        int best = 1 << 30;
        int second = 1 << 30;
        const Origin* origin = nullptr;  // of the best row
    };
    [[nodiscard]] std::vector<int> chooseBits(int keyBits, std::vector<bool>& used, std::mt19937& rng) const;
    [[nodiscard]] Nearest search(const Row& query) const;
    // Rows of one target within a few pixels of each other: one point seen in several views.
    [[nodiscard]] static bool samePoint(const Origin& a, const Origin& b);

    std::vector<Row> rows_;
    std::vector<Origin> origin_;
    std::vector<Table> tables_;
};

}  // namespace velmora
