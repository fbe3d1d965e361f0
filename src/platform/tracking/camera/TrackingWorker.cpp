/*
 * Runs target tracking on one background thread that shares its state with the callers under a
 * single mutex. A caller leaves targets, and frames when the worker has no source, in one-place
 * slots; the loop takes them, converts each frame to a grey and an RGBA picture, tracks the grey
 * one and leaves changes and picture for poll(). Slow work (reading targets, converting, tracking)
 * happens with the mutex released, so callers wait only for short swaps. An exception ends the
 * loop and travels to the caller as text.
 */
#include "platform/tracking/camera/TrackingWorker.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <opencv2/imgproc.hpp>

#include "platform/core/Error.h"
#include "platform/tracking/camera/TargetScore.h"

namespace velmora {

namespace {

// The RGBA picture shown behind the content, and into `gray` the one the tracker reads.
Pixels unpack(CameraFrame& frame, cv::Mat& gray) {
    const int w = frame.width, h = frame.height;
    if (frame.layout == FrameLayout::Rgba) {
        cv::cvtColor(cv::Mat(h, w, CV_8UC4, frame.bytes.data()), gray, cv::COLOR_RGBA2GRAY);
        // The bytes are moved out, not copied, so the grey conversion has to come first;
        // afterwards only the frame's other fields are usable.
        return {w, h, std::move(frame.bytes)};
    }
    Pixels picture{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    cv::Mat rgba(h, w, CV_8UC4, picture.rgba.data());
    // 4:2:0 planes are wrapped as one single-channel image half as tall again: 640x480 becomes 720
    // rows of 640 bytes. OpenCV needs an even width and height for this.
    cv::cvtColor(cv::Mat(h * 3 / 2, w, CV_8UC1, frame.bytes.data()), rgba,
                 frame.layout == FrameLayout::Nv12 ? cv::COLOR_YUV2RGBA_NV12 : cv::COLOR_YUV2RGBA_I420);
    // The luma plane is the grey picture.
    cv::Mat(h, w, CV_8UC1, frame.bytes.data()).copyTo(gray);
    return picture;
}

}  // namespace

TrackingWorker::TrackingWorker(std::string source, FrameSource next, bool rateTargets)
    : source_(std::move(source)), next_(std::move(next)), rateTargets_(rateTargets) {}

TrackingWorker::TrackingWorker(std::string source, bool rateTargets)
    : TrackingWorker(std::move(source), FrameSource{}, rateTargets) {}

TrackingWorker::~TrackingWorker() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (worker_.joinable()) worker_.join();
}

// The targets are stored before the thread starts, so the loop's first pass finds them and has a
// tracker before any frame arrives.
void TrackingWorker::setTargets(std::vector<TargetSpec> targets, TrackerOptions options) {
    {
        std::lock_guard lock(mutex_);
        pendingTargets_ = Targets{std::move(targets), std::move(options)};
        // Changes about the previous scene's targets mean nothing to the new one.
        changes_.clear();
    }
    wake_.notify_one();
    if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
}

// The slot empties when the worker takes the frame, not when it finishes, so one frame can wait
// while another is tracked.
bool TrackingWorker::wantsFrame() {
    std::lock_guard lock(mutex_);
    return !offered_;
}

void TrackingWorker::offer(CameraFrame frame) {
    {
        std::lock_guard lock(mutex_);
        offered_ = std::move(frame);
    }
    wake_.notify_one();
}

std::optional<CameraFrame> TrackingWorker::nextOffered() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] { return offered_ || pendingTargets_ || stop_; });
    return std::exchange(offered_, std::nullopt);
}

void TrackingWorker::catchUp(double seconds) {
    std::unique_lock lock(mutex_);
    if (!worker_.joinable()) return;
    clock_ = seconds;
    wake_.notify_one();
    // An empty waitingAt_ compares as less than any time, so this waits until a frame is really
    // held back. With frames at 0.00, 0.07 and 0.13, catchUp(0.1) lets two through and returns
    // when the third waits. Pending targets keep it waiting, since that held frame still has to go
    // to the new tracker. Without keepInStep() only the worker's end releases it.
    caughtUp_.wait(lock, [&] { return ended_ || (waitingAt_ > seconds && !pendingTargets_); });
}

bool TrackingWorker::awaitTurn(double seconds) {
    std::unique_lock lock(mutex_);
    waitingAt_ = seconds;
    caughtUp_.notify_all();
    wake_.wait(lock, [&] { return seconds <= clock_ || pendingTargets_ || stop_; });
    waitingAt_.reset();
    return !pendingTargets_ && !stop_;
}

TrackingWorker::Handover TrackingWorker::poll(std::vector<TargetObservation>& observations) {
    Handover handover;
    std::string failure;
    {
        std::lock_guard lock(mutex_);
        for (auto& c : changes_) observations.push_back(std::move(c));
        changes_.clear();
        handover.picture = std::exchange(picture_, {});
        // Swapping empties the stored text, so one failure throws once; the next poll reports
        // ended instead.
        failure.swap(failure_);
        handover.ended = ended_ && failure.empty();
    }
    if (!failure.empty()) throw Error(failure);
    return handover;
}

std::vector<std::string> TrackingWorker::notices() {
    std::lock_guard lock(mutex_);
    return std::exchange(notices_, {});
}

void TrackingWorker::queue(std::vector<TargetObservation>& changes) {
    std::lock_guard lock(mutex_);
    // Changes of targets replaced meanwhile would reach the next scene's.
    if (pendingTargets_) return;
    for (auto& c : changes) {
        // A pose-only update replaces the one still waiting for the same target.
        const auto last = std::find_if(changes_.rbegin(), changes_.rend(),
                                       [&](const TargetObservation& o) { return o.targetName == c.targetName; });
        // Only the target's newest queued entry is compared: Tracked, NoPose, Tracked stay three
        // entries, and a further Tracked overwrites the third.
        if (last != changes_.rend() && last->status == c.status) {
            *last = std::move(c);
        } else {
            changes_.push_back(std::move(c));
        }
    }
}

void TrackingWorker::run() {
    std::string failure;
    try {
        play();
    } catch (const std::exception& e) {
        failure = "image tracking stopped on " + source_ + ": " + e.what();
    }
    std::lock_guard lock(mutex_);
    if (failure_.empty()) failure_ = failure;
    // Set under the same lock as the failure, so poll() cannot mistake a failed worker for a
    // finished source.
    ended_ = true;
    caughtUp_.notify_all();
}

void TrackingWorker::play() {
    std::unique_ptr<TargetTracker> tracker;
    std::vector<TargetObservation> changes;
    cv::Mat gray;
    std::optional<CameraFrame> frame;  // read, not yet tracked
    while (true) {
        std::optional<Targets> fresh;
        {
            std::lock_guard lock(mutex_);
            if (stop_) return;
            // Targets set while these are being read stay pending for the next pass.
            fresh.swap(pendingTargets_);
        }
        if (fresh) {
            // Reading, describing and rating the pictures takes a while: here it holds up
            // the first frames, not the app.
            tracker = std::make_unique<TargetTracker>(fresh->options);
            std::vector<std::string> lines = tracker->setTargets(fresh->specs);
            if (rateTargets_) {
                for (auto& line : unreliableTargets(tracker->recognizer())) lines.push_back(std::move(line));
            }
            std::lock_guard lock(mutex_);
            for (auto& line : lines) notices_.push_back(std::move(line));
        }
        if (next_) {
            if (!frame && !(frame = next_())) return;
            // On a false answer the frame is kept, and the next pass offers it to the new tracker
            // instead of reading another.
            if (inStep_ && !awaitTurn(frame->seconds)) continue;
        } else if (!(frame = nextOffered())) {
            continue;
        }
        Pixels picture = unpack(*frame, gray);
        changes.clear();
        // The clock starts after unpacking, so the reported time leaves out the colour conversion.
        const auto start = std::chrono::steady_clock::now();
        tracker->process(gray, frame->seconds, changes);
        frame.reset();
        if (timer_) {
            timer_(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(),
                   tracker->lastFrameDetected());
        }
        queue(changes);
        std::lock_guard lock(mutex_);
        picture_ = std::move(picture);
    }
}

}  // namespace velmora
