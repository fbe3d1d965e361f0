#include "platform/tracking/camera/HammingIndex.h"

#include <algorithm>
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
constexpr float kSamePoint = 4;               // picture pixels between two views' positions of one point
constexpr std::size_t kBitSampleRows = 8192;  // rows that judge how evenly a bit splits
constexpr std::size_t kBitCandidates = 32;    // unused bits tried for each place in a key

Row rowOf(const cv::Mat& m, int r) {
    Row row;
    std::memcpy(row.data(), m.ptr(r), sizeof(Row));
    return row;
}

unsigned bitOf(const Row& r, int b) {
    return static_cast<unsigned>((r[static_cast<std::size_t>(b >> 6)] >> (b & 63)) & 1U);
}

int distance(const Row& a, const Row& b) {
    return std::popcount(a[0] ^ b[0]) + std::popcount(a[1] ^ b[1]) + std::popcount(a[2] ^ b[2]) +
           std::popcount(a[3] ^ b[3]);
}

}  // namespace

// Resolved once at load time to the popcount instruction where the processor has it. The
// thread sanitizer's runtime is not up yet when such resolvers run, so its builds go
// without.
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMORA_THREAD_SANITIZER 1
#endif
#endif
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__SANITIZE_THREAD__) && !defined(VELMORA_THREAD_SANITIZER)
__attribute__((target_clones("popcnt", "default")))
#endif
HammingIndex::Nearest
HammingIndex::search(const Row& query) const {
    // The buckets' bounds are gathered and their rows asked for before any is compared:
    // the tables outgrow the processor's caches, and fetches issued together overlap where
    // one compared bucket after another would wait on memory each time.
    struct Bucket {
        const Table* table;
        int first, end;
    };
    std::array<Bucket, kTables*(kMaxKeyBits + 1)> buckets;
    std::size_t count = 0;
    for (const Table& t : tables_) {
        const unsigned key = t.key(query);
        for (std::size_t b = 0; b <= t.bits.size(); ++b) {
            const unsigned probe = b == t.bits.size() ? key : key ^ (1U << b);
            buckets[count++] = {&t, t.start[probe], t.start[probe + 1]};
        }
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (buckets[k].first < buckets[k].end)
            __builtin_prefetch(&buckets[k].table->data[static_cast<std::size_t>(buckets[k].first)]);
    }
    Nearest n;
    for (std::size_t k = 0; k < count; ++k) {
        const Table& t = *buckets[k].table;
        for (int e = buckets[k].first; e < buckets[k].end; ++e) {
            const auto at = static_cast<std::size_t>(e);
            const int d = distance(query, t.data[at]);
            // A row met again in another table is its own look-alike, never a second best.
            if (d >= n.second) continue;
            const Origin& origin = t.origins[at];
            const bool same = n.origin != nullptr && samePoint(origin, *n.origin);
            if (d < n.best) {
                if (!same) n.second = n.best;
                n.best = d;
                n.origin = &origin;
            } else if (!same) {
                n.second = d;
            }
        }
    }
    return n;
}

bool HammingIndex::samePoint(const Origin& a, const Origin& b) {
    if (a.target != b.target) return false;
    const cv::Point2f d = a.point - b.point;
    return d.x * d.x + d.y * d.y < kSamePoint * kSamePoint;
}

unsigned HammingIndex::Table::key(const Row& r) const {
    unsigned k = 0;
    for (const int b : bits) k = (k << 1) | bitOf(r, b);
    return k;
}

void HammingIndex::add(const cv::Mat& descriptors, int target, const std::vector<cv::Point2f>& points) {
    CV_Assert(descriptors.empty() || (descriptors.type() == CV_8U && descriptors.cols == 32));
    CV_Assert(static_cast<std::size_t>(descriptors.rows) == points.size());
    for (int r = 0; r < descriptors.rows; ++r) {
        rows_.push_back(rowOf(descriptors, r));
        origin_.push_back({target, r, points[static_cast<std::size_t>(r)]});
    }
}

// The bits of one table's key, chosen one at a time: of a few unused bits, the one that
// splits the rows keyed so far most evenly (the least sum of squared bucket sizes, which is
// what a query pays on average). ORB's bits are far from independent, and keys of bits
// picked at random crowd hundreds of rows under a few keys that every query landing there
// compares in full.
std::vector<int> HammingIndex::chooseBits(int keyBits, std::vector<bool>& used, std::mt19937& rng) const {
    const std::size_t step = std::max<std::size_t>(1, rows_.size() / kBitSampleRows);
    std::vector<std::size_t> sample;
    for (std::size_t i = 0; i < rows_.size(); i += step) sample.push_back(i);
    // Each sampled row's bucket so far, numbered densely so that counting stays small.
    std::vector<unsigned> bucket(sample.size(), 0);
    unsigned buckets = 1;
    std::vector<int> bits, pool, count;
    for (int b = 0; b < keyBits; ++b) {
        pool.clear();
        for (int i = 0; i < 256; ++i) {
            if (!used[static_cast<std::size_t>(i)]) pool.push_back(i);
        }
        std::shuffle(pool.begin(), pool.end(), rng);
        pool.resize(std::min(pool.size(), kBitCandidates));
        int best = pool.front();
        double bestCost = -1;
        for (const int c : pool) {
            count.assign(2 * std::size_t{buckets}, 0);
            for (std::size_t i = 0; i < sample.size(); ++i) ++count[2 * bucket[i] + bitOf(rows_[sample[i]], c)];
            double cost = 0;
            for (const int n : count) cost += static_cast<double>(n) * n;
            if (bestCost < 0 || cost < bestCost) best = c, bestCost = cost;
        }
        used[static_cast<std::size_t>(best)] = true;
        bits.push_back(best);
        std::vector<int> renumbered(2 * std::size_t{buckets}, -1);
        buckets = 0;
        for (std::size_t i = 0; i < sample.size(); ++i) {
            int& n = renumbered[2 * bucket[i] + bitOf(rows_[sample[i]], best)];
            if (n < 0) n = static_cast<int>(buckets++);
            bucket[i] = static_cast<unsigned>(n);
        }
    }
    return bits;
}

void HammingIndex::build() {
    int keyBits = kMinKeyBits;
    while (keyBits < kMaxKeyBits && (static_cast<std::size_t>(kRowsPerKey) << keyBits) < rows_.size()) ++keyBits;
    // A fixed seed: the same targets give the same index, run after run.
    std::mt19937 rng(20261223);
    std::vector<bool> used(256, false);
    tables_.assign(kTables, {});
    for (Table& t : tables_) {
        t.bits = chooseBits(keyBits, used, rng);
        std::vector<int> count((std::size_t{1} << keyBits) + 1, 0);
        std::vector<unsigned> keys(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) ++count[(keys[i] = t.key(rows_[i])) + 1];
        for (std::size_t k = 1; k < count.size(); ++k) count[k] += count[k - 1];
        t.start = count;
        t.origins.resize(rows_.size());
        t.data.resize(rows_.size());
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            const auto at = static_cast<std::size_t>(count[keys[i]]++);
            t.origins[at] = origin_[i];
            t.data[at] = rows_[i];
        }
    }
}

void HammingIndex::match(const cv::Mat& queries, float ratio, int maxDistance, std::vector<FeatureMatch>& out) const {
    out.clear();
    if (queries.empty() || rows_.empty()) return;
    CV_Assert(queries.type() == CV_8U && queries.cols == 32);
    std::vector<Nearest> nearest(static_cast<std::size_t>(queries.rows));
    cv::parallel_for_(cv::Range(0, queries.rows), [&](const cv::Range& range) {
        for (int q = range.start; q < range.end; ++q) {
            nearest[static_cast<std::size_t>(q)] = search(rowOf(queries, q));
        }
    });
    for (int q = 0; q < queries.rows; ++q) {
        const Nearest& n = nearest[static_cast<std::size_t>(q)];
        if (n.origin == nullptr || n.best > maxDistance) continue;
        if (n.second != Nearest{}.second && static_cast<float>(n.best) >= ratio * static_cast<float>(n.second)) {
            continue;
        }
        out.push_back({q, n.origin->target, n.origin->feature, n.best});
    }
}

}  // namespace velmora
