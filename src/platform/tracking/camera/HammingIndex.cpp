#include "platform/tracking/camera/HammingIndex.h"

#include <cstring>
#include <limits>

namespace velmora {

namespace {

using Row = std::array<std::uint64_t, 4>;

struct Nearest {
    int best = std::numeric_limits<int>::max();
    int second = std::numeric_limits<int>::max();
    int index = -1;
};

// Resolved once at load time to the popcount instruction where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("popcnt", "default")))
#endif
Nearest
scan(const Row& q, const Row* rows, std::size_t count) {
    Nearest n;
    for (std::size_t i = 0; i < count; ++i) {
        const Row& r = rows[i];
        const int d = __builtin_popcountll(q[0] ^ r[0]) + __builtin_popcountll(q[1] ^ r[1]) +
                      __builtin_popcountll(q[2] ^ r[2]) + __builtin_popcountll(q[3] ^ r[3]);
        if (d < n.second) {
            if (d < n.best) {
                n.second = n.best;
                n.best = d;
                n.index = static_cast<int>(i);
            } else {
                n.second = d;
            }
        }
    }
    return n;
}

Row rowOf(const cv::Mat& m, int r) {
    Row row;
    std::memcpy(row.data(), m.ptr(r), sizeof(Row));
    return row;
}

}  // namespace

void HammingIndex::add(const cv::Mat& descriptors, int target) {
    CV_Assert(descriptors.empty() || (descriptors.type() == CV_8U && descriptors.cols == 32));
    for (int r = 0; r < descriptors.rows; ++r) {
        rows_.push_back(rowOf(descriptors, r));
        target_.push_back(target);
        feature_.push_back(r);
    }
}

void HammingIndex::clear() {
    rows_.clear();
    target_.clear();
    feature_.clear();
}

void HammingIndex::match(const cv::Mat& queries, float ratio, int maxDistance, std::vector<FeatureMatch>& out) const {
    out.clear();
    if (queries.empty() || rows_.empty()) return;
    CV_Assert(queries.type() == CV_8U && queries.cols == 32);
    std::vector<Nearest> nearest(static_cast<std::size_t>(queries.rows));
    cv::parallel_for_(cv::Range(0, queries.rows), [&](const cv::Range& range) {
        for (int q = range.start; q < range.end; ++q) {
            nearest[static_cast<std::size_t>(q)] = scan(rowOf(queries, q), rows_.data(), rows_.size());
        }
    });
    for (int q = 0; q < queries.rows; ++q) {
        const Nearest& n = nearest[static_cast<std::size_t>(q)];
        if (n.index < 0 || n.best > maxDistance) continue;
        if (n.second != std::numeric_limits<int>::max() &&
            static_cast<float>(n.best) >= ratio * static_cast<float>(n.second)) {
            continue;
        }
        const auto i = static_cast<std::size_t>(n.index);
        out.push_back({q, target_[i], feature_[i], n.best});
    }
}

}  // namespace velmora
