#include "platform/tracking/camera/HammingIndex.h"

#include <bit>
#include <cstring>
#include <random>

namespace velmora {

namespace {

using Row = std::array<std::uint64_t, 4>;

constexpr int kTables = 4;
constexpr int kRowsPerKey = 3;  // the key length keeps about this many rows under each key
constexpr int kMinKeyBits = 8;
constexpr int kMaxKeyBits = 18;

Row rowOf(const cv::Mat& m, int r) {
    Row row;
    std::memcpy(row.data(), m.ptr(r), sizeof(Row));
    return row;
}

int distance(const Row& a, const Row& b) {
    return std::popcount(a[0] ^ b[0]) + std::popcount(a[1] ^ b[1]) + std::popcount(a[2] ^ b[2]) +
           std::popcount(a[3] ^ b[3]);
}

}  // namespace

// Resolved once at load time to the popcount instruction where the processor has it.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target_clones("popcnt", "default")))
#endif
HammingIndex::Nearest
HammingIndex::search(const Row& query, int q, const std::vector<Table>& tables, const std::vector<Row>& rows,
                     std::vector<int>& seen) {
    Nearest n;
    for (const Table& t : tables) {
        const unsigned key = t.key(query);
        for (std::size_t b = 0; b <= t.bits.size(); ++b) {
            const unsigned probe = b == t.bits.size() ? key : key ^ (1U << b);
            for (int e = t.start[probe]; e < t.start[probe + 1]; ++e) {
                const int i = t.rows[static_cast<std::size_t>(e)];
                if (seen[static_cast<std::size_t>(i)] == q) continue;
                seen[static_cast<std::size_t>(i)] = q;
                const int d = distance(query, rows[static_cast<std::size_t>(i)]);
                if (d < n.best) {
                    n.second = n.best;
                    n.best = d;
                    n.index = i;
                } else if (d < n.second) {
                    n.second = d;
                }
            }
        }
    }
    return n;
}

unsigned HammingIndex::Table::key(const Row& r) const {
    unsigned k = 0;
    for (const int b : bits)
        k = (k << 1) | static_cast<unsigned>((r[static_cast<std::size_t>(b >> 6)] >> (b & 63)) & 1U);
    return k;
}

void HammingIndex::add(const cv::Mat& descriptors, int target) {
    CV_Assert(descriptors.empty() || (descriptors.type() == CV_8U && descriptors.cols == 32));
    for (int r = 0; r < descriptors.rows; ++r) {
        rows_.push_back(rowOf(descriptors, r));
        target_.push_back(target);
        feature_.push_back(r);
    }
    rebuild();
}

void HammingIndex::rebuild() {
    int keyBits = kMinKeyBits;
    while (keyBits < kMaxKeyBits && (static_cast<std::size_t>(kRowsPerKey) << keyBits) < rows_.size()) ++keyBits;
    // A fixed seed: the same targets give the same index, run after run.
    std::mt19937 rng(20261223);
    std::vector<int> positions(256);
    for (int i = 0; i < 256; ++i) positions[static_cast<std::size_t>(i)] = i;
    tables_.assign(kTables, {});
    for (Table& t : tables_) {
        std::shuffle(positions.begin(), positions.end(), rng);
        t.bits.assign(positions.begin(), positions.begin() + keyBits);
        std::vector<int> count((std::size_t{1} << keyBits) + 1, 0);
        std::vector<unsigned> keys(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) ++count[(keys[i] = t.key(rows_[i])) + 1];
        for (std::size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
        t.start = count;
        t.rows.assign(rows_.size(), 0);
        for (std::size_t i = 0; i < rows_.size(); ++i)
            t.rows[static_cast<std::size_t>(count[keys[i]]++)] = static_cast<int>(i);
    }
}

void HammingIndex::match(const cv::Mat& queries, float ratio, int maxDistance, std::vector<FeatureMatch>& out) const {
    out.clear();
    if (queries.empty() || rows_.empty()) return;
    CV_Assert(queries.type() == CV_8U && queries.cols == 32);
    std::vector<Nearest> nearest(static_cast<std::size_t>(queries.rows));
    cv::parallel_for_(cv::Range(0, queries.rows), [&](const cv::Range& range) {
        std::vector<int> seen(rows_.size(), -1);  // which query last compared each row
        for (int q = range.start; q < range.end; ++q) {
            nearest[static_cast<std::size_t>(q)] = search(rowOf(queries, q), q, tables_, rows_, seen);
        }
    });
    for (int q = 0; q < queries.rows; ++q) {
        const Nearest& n = nearest[static_cast<std::size_t>(q)];
        if (n.index < 0 || n.best > maxDistance) continue;
        if (n.second != Nearest{}.second && static_cast<float>(n.best) >= ratio * static_cast<float>(n.second)) {
            continue;
        }
        const auto i = static_cast<std::size_t>(n.index);
        out.push_back({q, target_[i], feature_[i], n.best});
    }
}

}  // namespace velmora
