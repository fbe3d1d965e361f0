/*
 * Plays stored grey frames through a tracking worker twice and collects how long each frame of the
 * second pass took. start() makes the worker for one pass; finished(), polled by the caller, sees
 * the first pass end, turns timing on and starts the second.
 */
#include "platform/tracking/camera/TrackingTimes.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace velmora {

std::vector<TargetSpec> twelveTargets(const std::string& dataDir) {
    std::vector<std::filesystem::path> pictures;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(dataDir) / "content/targets")) {
        if (entry.path().extension() == ".jpg") pictures.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes each machine take the same pictures.
    std::sort(pictures.begin(), pictures.end());
    pictures.resize(std::min<std::size_t>(pictures.size(), 12));
    std::vector<TargetSpec> specs;
    for (const auto& p : pictures) specs.push_back({p.stem().string(), p.string()});
    return specs;
}

TrackingReplay::TrackingReplay(std::vector<TargetSpec> targets, const std::uint8_t* frames, std::size_t count,
                               cv::Size size)
    : targets_(std::move(targets)), frames_(frames), count_(count), size_(size) {
    start();
}

void TrackingReplay::start() {
    // A grey camera's frames: its luma plane, with neutral chroma.
    auto next = [this, i = std::size_t{0}]() mutable -> std::optional<CameraFrame> {
        if (i == count_) return std::nullopt;
        const std::size_t luma = static_cast<std::size_t>(size_.area());
        // I420 adds two quarter-size chroma planes: 640 by 480 is 307200 bytes of luma and 153600
        // of chroma, where 128 means no colour.
        CameraFrame frame{size_.width, size_.height, std::vector<std::uint8_t>(luma * 3 / 2, 128), FrameLayout::I420,
                          static_cast<double>(i) / 15};
        std::memcpy(frame.bytes.data(), frames_ + i * luma, luma);
        ++i;
        return frame;
    };
    worker_ = std::make_unique<TrackingWorker>("the replayed frames", std::move(next), false);
    if (timed_) {
        // Set before setTargets(), which starts the thread that calls it.
        worker_->timeFrames([this](double ms, bool detected) {
            std::lock_guard lock(mutex_);
            (detected ? times_.detectionMs : times_.followedMs).push_back(ms);
        });
    }
    worker_->setTargets(targets_, {});
}

bool TrackingReplay::finished() {
    if (worker_ == nullptr) return true;
    changes_.clear();
    if (!worker_->poll(changes_).ended) return false;
    if (timed_) {
        std::lock_guard lock(mutex_);
        times_.leftOut = worker_->notices();
        // The ended worker makes no more timer calls, so joining it here cannot wait on the lock
        // those calls take.
        worker_.reset();
        return true;
    }
    timed_ = true;
    start();
    return false;
}

TrackingTimes TrackingReplay::times() {
    std::lock_guard lock(mutex_);
    return times_;
}

// An even count gives the upper middle value: 1, 2, 3, 4 gives 3.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace velmora
