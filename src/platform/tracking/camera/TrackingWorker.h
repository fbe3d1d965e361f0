#pragma once
// The camera tracker's worker thread, shared by every camera backend: it takes frames from
// a source, recognises and follows the targets in each, and queues what changed; poll()
// hands that queue to the main thread in order, so no status change is lost between two
// frames of the app. New targets may be rated on the worker before it follows them, and
// poorly rated ones reported through notices(). The picture of the newest processed frame
// comes with the changes, so the background always matches the poses drawn over it.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Texture.h"
#include "platform/tracking/Tracker.h"
#include "platform/tracking/camera/TargetTracker.h"

namespace velmora {

// How a camera picture's bytes lie: RGBA rows, or a camera's own 4:2:0 planes (the full
// luma plane, then the chroma interleaved (NV12) or as two planes (I420)). A browser hands
// over its camera's planes without converting them on the page's main thread.
enum class FrameLayout { Rgba, Nv12, I420 };

// A camera picture and when it was taken, in seconds on its source's clock.
struct CameraFrame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bytes;
    FrameLayout layout = FrameLayout::Rgba;
    double seconds = 0;
};

class TrackingWorker {
public:
    // Called on the worker for each frame; may block until one is there. An empty answer
    // ends the worker (a file played to its end); an exception stops it with a failure.
    using FrameSource = std::function<std::optional<CameraFrame>()>;

    // A worker that reads its frames itself from `next`. `source` describes the frames'
    // origin for failure lines ("camera 0"); `rateTargets` rates each new set of targets
    // before following them, which holds up the first frames.
    TrackingWorker(std::string source, FrameSource next, bool rateTargets = true);
    // A worker that is handed its frames with offer(), by a thread that grabs them (the
    // page's main thread).
    TrackingWorker(std::string source, bool rateTargets);
    // Stops after the current frame.
    ~TrackingWorker();
    TrackingWorker(const TrackingWorker&) = delete;
    TrackingWorker& operator=(const TrackingWorker&) = delete;

    // Called on the worker after each frame with the time the tracker took for it (ms, wall
    // clock) and whether it searched the whole frame for targets (a detection frame) rather
    // than only following the ones it had. Set before the first setTargets.
    using FrameTimer = std::function<void(double ms, bool detected)>;
    void timeFrames(FrameTimer timer) { timer_ = std::move(timer); }

    // Keeps a worker with a source of its own in step with a fixed clock (the runner's), so
    // that what it reports depends on the frames alone, never on the machine's speed or load:
    // it tracks no frame later than the time catchUp last gave. Set before the first
    // setTargets.
    void keepInStep() { inStep_ = true; }
    // Returns once the targets are described and every frame up to `seconds` is tracked
    // (the next one lies beyond it, or the source has ended or failed).
    void catchUp(double seconds);

    // Follows these targets from the next frame on; starts the worker on the first call.
    // The worker reads and describes their pictures, holding up no other thread, and says
    // through notices() which it left out.
    void setTargets(std::vector<TargetSpec> targets, TrackerOptions options);

    // True while no handed frame waits, so that the grabber copies a picture only when the
    // worker will soon take it, never one that would be dropped.
    [[nodiscard]] bool wantsFrame();
    // Hands a frame to a worker without a source of its own.
    void offer(CameraFrame frame);

    struct Handover {
        Pixels picture;      // the newest processed picture; empty when there is none new
        bool ended = false;  // the source has ended and every frame was processed
    };
    // Appends queued changes; rethrows, once, a failure of the worker as an Error.
    Handover poll(std::vector<TargetObservation>& observations);
    // A line for each target left out or that will not be found reliably, once the worker
    // has read and rated them.
    std::vector<std::string> notices();

private:
    void run();
    void play();
    // The next handed frame; empty when woken for new targets or to stop.
    std::optional<CameraFrame> nextOffered();
    // In step: holds a frame back until the clock has reached it; false when woken for new
    // targets or the stop instead.
    bool awaitTurn(double seconds);
    void queue(std::vector<TargetObservation>& changes);

    std::string source_;
    FrameSource next_;  // empty: frames are offered
    bool rateTargets_;
    FrameTimer timer_;
    std::mutex mutex_;
    std::condition_variable wake_;  // an offered frame, new targets, the clock or the stop
    std::condition_variable caughtUp_;
    bool inStep_ = false;
    double clock_ = -1;                // in step: frames up to this time may be tracked
    std::optional<double> waitingAt_;  // in step: the held-back frame's time
    struct Targets {
        std::vector<TargetSpec> specs;
        TrackerOptions options;
    };
    std::optional<Targets> pendingTargets_;  // new targets for the worker
    std::optional<CameraFrame> offered_;
    std::deque<TargetObservation> changes_;
    std::vector<std::string> notices_;
    Pixels picture_;
    std::string failure_;
    bool ended_ = false;
    bool stop_ = false;
    std::thread worker_;
};

}  // namespace velmora
