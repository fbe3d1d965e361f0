/*
 * Plays a video file by decoding ahead on a thread of its own. That thread fills a queue of
 * limited length and sleeps while it is full; the player's calls to frameAt empty it by playback
 * time. One mutex guards the queue, status, error, info and the end and quit flags, and one
 * condition variable wakes both sides. The decoder itself lives on the decoding thread alone, so
 * it needs no lock.
 */
#include "platform/video/FfmpegVideo.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/core/Error.h"
#include "platform/video/FfmpegDecoder.h"

namespace velmora {

namespace {

class FfmpegStream : public VideoStream {
public:
    // A queue length below 1 is raised to 1: with no room at all the decoding thread would wait
    // for ever and no frame would arrive.
    FfmpegStream(std::string path, std::string name, std::int64_t startFrame, bool loop,
                 const FfmpegVideoOptions& options)
        : path_(std::move(path)),
          name_(std::move(name)),
          startFrame_(startFrame),
          loop_(loop),
          capacity_(static_cast<std::size_t>(options.queuedFrames < 1 ? 1 : options.queuedFrames)),
          wait_(options.waitForFrames),
          thread_([this] { run(); }) {}

    ~FfmpegStream() override {
        {
            // Set under the lock, so the decoding thread cannot miss it between testing its
            // condition and going to sleep. It looks at the flag before queueing a frame, so the
            // join may last until the current decoding is done.
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }

    Status status() override {
        std::unique_lock lock(mutex_);
        // In waiting mode this blocks until the first frame is queued or opening has failed.
        if (wait_) changed_.wait(lock, [&] { return status_ != Status::Opening; });
        return status_;
    }
    std::string error() const override {
        std::lock_guard lock(mutex_);
        return error_;
    }
    VideoInfo info() const override {
        std::lock_guard lock(mutex_);
        return info_;
    }

    std::optional<VideoFrame> frameAt(double position) override {
        // A small allowance, so that a clock summed from frame times meets a frame's own
        // time exactly.
        const double until = position + 1e-6;
        std::optional<VideoFrame> due;
        std::unique_lock lock(mutex_);
        while (true) {
            // Skips to the latest due frame: with frames at 0, 0.033 and 0.067, position 0.05
            // returns the one at 0.033 and drops the first. An empty result means nothing new is
            // due.
            while (!queue_.empty() && queue_.front().time <= until) {
                due = std::move(queue_.front());
                queue_.pop_front();
                // Must come before the wait below: with a full queue the decoding thread sleeps
                // until it learns of the room.
                changed_.notify_all();
            }
            // Waiting, the latest due frame is known once a later one or the end is decoded.
            if (!wait_ || !queue_.empty() || ended_) return due;
            changed_.wait(lock, [&] { return !queue_.empty() || ended_; });
        }
    }

    bool finished() const override {
        std::lock_guard lock(mutex_);
        return ended_ && queue_.empty();
    }

private:
    void run() {
        try {
            // An exception that left the thread's function would end the whole program, so it is
            // turned into a status here.
            decode();
        } catch (const std::exception& e) {
            std::lock_guard lock(mutex_);
            // Once open, a failure does not change the status: the stream just ends, and frames
            // already queued can still be taken.
            if (status_ == Status::Opening) {
                status_ = Status::Failed;
                error_ = e.what();
            }
            ended_ = true;
            changed_.notify_all();
        }
    }

    void decode() {
        FfmpegDecoder decoder(path_, name_);
        if (startFrame_ > 0) decoder.seek(startFrame_);
        std::optional<VideoFrame> frame = decoder.next();
        // The first frame is decoded before the stream counts as open, so a file without a picture
        // is reported as failed.
        if (!frame) throw Error("cannot open video " + name_ + ": it has no frame to show");
        {
            std::lock_guard lock(mutex_);
            info_ = decoder.info();
        }
        const double frameTime = 1.0 / decoder.info().frameRate;
        double loopStart = 0;  // playback time at which the current round of a loop began
        double lastTime = 0;
        bool first = true;
        while (true) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return quit_ || queue_.size() < capacity_; });
                if (quit_) return;
                // Times keep rising over the rounds of a loop, as frameAt compares them with a
                // position that runs on.
                frame->time += loopStart;
                lastTime = frame->time;
                queue_.push_back(std::move(*frame));
                // Changes under the same lock as the push, after info_ was set, so whoever sees
                // Open has valid info.
                if (first) status_ = Status::Open;
                first = false;
                changed_.notify_all();
            }
            frame = decoder.next();
            if (!frame && loop_) {
                // At 30 frames a second a last frame at 2.967 starts the next round at 3.0, one
                // frame later. Rounds after the first begin at frame 0, not at startFrame_.
                loopStart = lastTime + frameTime;
                decoder.seek(0);
                frame = decoder.next();
            }
            if (!frame) {
                std::lock_guard lock(mutex_);
                ended_ = true;
                changed_.notify_all();
                return;
            }
        }
    }

    const std::string path_;
    const std::string name_;
    const std::int64_t startFrame_;
    const bool loop_;
    const std::size_t capacity_;
    const bool wait_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // the queue, the status or the end moved on
    std::deque<VideoFrame> queue_;
    Status status_ = Status::Opening;
    std::string error_;
    VideoInfo info_;
    bool ended_ = false;
    bool quit_ = false;
    std::thread thread_;  // last: it starts once everything above is in place
};

}  // namespace

// Errors name the file as the caller gave it, without the data directory.
std::unique_ptr<VideoStream> FfmpegVideoService::open(const std::string& fileName, std::int64_t startFrame, bool loop) {
    return std::make_unique<FfmpegStream>(options_.dataDir + "/" + fileName, fileName, startFrame, loop, options_);
}

}  // namespace velmora
