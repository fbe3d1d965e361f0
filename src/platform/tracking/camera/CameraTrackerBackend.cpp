#include "platform/tracking/camera/CameraTrackerBackend.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "platform/core/Error.h"
#include "platform/tracking/camera/TargetScore.h"
#include "platform/video/FfmpegDecoder.h"

namespace velmora {

struct CameraTrackerBackend::Capture {
    std::unique_ptr<FfmpegDecoder> video;
    std::optional<VideoFrame> first;  // read when opening, to prove the source gives frames
    double fps = 30;
    bool file = false;
};

CameraTrackerBackend::CameraTrackerBackend(CameraTrackerOptions options)
    : options_(std::move(options)),
      source_(options_.videoFile.empty() ? "camera " + std::to_string(options_.camera)
                                         : "video file " + options_.videoFile),
      background_(std::make_shared<Texture>("camera", Pixels{})) {
    capture_ = std::make_unique<Capture>();
    Capture& c = *capture_;
    if (!options_.videoFile.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(options_.videoFile, ec)) {
            throw Error("cannot open " + source_ + ": no such file");
        }
        c.file = true;
        try {
            c.video = std::make_unique<FfmpegDecoder>(options_.videoFile, source_);
        } catch (const Error&) {
            throw Error("cannot open " + source_ + ": not a video this app can decode");
        }
        const double fps = c.video->info().frameRate;
        if (fps > 1 && fps < 1000) c.fps = fps;
    } else {
        if (options_.camera < 0) throw Error("no camera or video file was given for image tracking");
        const std::string device = "/dev/video" + std::to_string(options_.camera);
        if (!std::filesystem::exists(device)) throw Error("cannot open " + source_ + ": " + device + " does not exist");
        try {
            // A fixed size keeps a calibrated focal length valid and the work per frame bounded;
            // a camera without it gives its nearest.
            c.video = std::make_unique<FfmpegDecoder>(
                device, source_, FfmpegDecoder::Device{"video4linux2", {{"video_size", "640x480"}}});
        } catch (const Error&) {
            throw Error("cannot open " + source_ + ": " + device + " refused (busy or not a camera)");
        }
    }
    c.first = c.video->next();
    if (!c.first) throw Error("cannot read " + source_ + ": it gives no frames");
}

CameraTrackerBackend::~CameraTrackerBackend() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

std::vector<std::string> CameraTrackerBackend::setTargets(const std::vector<const ImageTarget*>& targets) {
    {
        std::lock_guard lock(mutex_);
        pendingTargets_ = targetSpecs(targets, options_.dataDir);
        ++generation_;
        // Changes about the previous scene's targets mean nothing to the new one.
        changes_.clear();
    }
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
    return {};
}

void CameraTrackerBackend::poll(std::vector<TargetObservation>& observations) {
    Pixels frame;
    std::string failure;
    {
        std::lock_guard lock(mutex_);
        for (auto& c : changes_) observations.push_back(std::move(c));
        changes_.clear();
        if (newFrame_) frame = std::move(frame_), newFrame_ = false;
        failure.swap(failure_);
        finished_ = workerDone_ && failure.empty();
    }
    if (frame.width > 0) background_->update(std::move(frame));
    if (!failure.empty()) throw Error(failure);
}

std::vector<std::string> CameraTrackerBackend::notices() {
    std::lock_guard lock(mutex_);
    return std::exchange(notices_, {});
}

void CameraTrackerBackend::queue(std::vector<TargetObservation>& changes, std::uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation != generation_) return;  // a tracker for targets the scene no longer has
    for (auto& c : changes) {
        // A pose-only update replaces the one still waiting for the same target.
        const auto last = std::find_if(changes_.rbegin(), changes_.rend(),
                                       [&](const TargetObservation& o) { return o.targetName == c.targetName; });
        if (last != changes_.rend() && last->status == c.status) {
            *last = std::move(c);
        } else {
            changes_.push_back(std::move(c));
        }
    }
}

void CameraTrackerBackend::run() {
    std::string failure;
    try {
        play();
    } catch (const std::exception& e) {
        failure = "image tracking stopped on " + source_ + ": " + e.what();
    }
    std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = failure;
    workerDone_ = true;
}

void CameraTrackerBackend::play() {
    Capture& c = *capture_;
    std::unique_ptr<TargetTracker> tracker;
    std::uint64_t generation = 0;
    std::vector<TargetObservation> changes;
    std::optional<VideoFrame> next = std::move(c.first);
    cv::Mat gray;
    long index = 0;
    const auto started = std::chrono::steady_clock::now();
    while (!stop_) {
        std::optional<std::vector<TargetSpec>> targets;
        std::uint64_t asked = 0;
        {
            std::lock_guard lock(mutex_);
            targets = std::exchange(pendingTargets_, std::nullopt);
            asked = generation_;
        }
        if (targets) {
            // Describing and rating the pictures takes a while: here it holds up the first
            // frames, not the app.
            tracker = std::make_unique<TargetTracker>(options_.tracking);
            generation = asked;
            std::vector<std::string> lines = tracker->setTargets(*targets);
            for (auto& line : unreliableTargets(tracker->recognizer())) lines.push_back(std::move(line));
            std::lock_guard lock(mutex_);
            for (auto& line : lines) notices_.push_back(std::move(line));
        }
        if (!next) {
            if (!c.file) throw Error("it stopped giving frames");
            if (!options_.loopFile) return;
            c.video->seek(0);
            next = c.video->next();
            if (!next) return;
        }
        // A file's own clock keeps its statuses the same run after run; a camera's is real time.
        const double seconds = c.file
                                   ? static_cast<double>(index) / c.fps
                                   : std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (c.file && options_.paceFile) {
            std::this_thread::sleep_until(started + std::chrono::duration<double>(seconds));
        }
        Pixels& picture = next->pixels;
        cv::cvtColor(cv::Mat(picture.height, picture.width, CV_8UC4, picture.rgba.data()), gray, cv::COLOR_RGBA2GRAY);
        changes.clear();
        tracker->process(gray, seconds, changes);
        queue(changes, generation);
        {
            std::lock_guard lock(mutex_);
            frame_ = std::move(picture);
            newFrame_ = true;
        }
        ++index;
        next = c.video->next();
    }
}

}  // namespace velmora
