#pragma once
// The tracker backend that looks through a real camera (V4L2 device N) or plays a video
// file. One worker thread grabs each frame, recognises and follows the targets, and queues
// what changed; poll() hands that queue to the main thread in order, so no status change
// is lost between two frames of the app. New targets are read, described and rated on the
// worker before it follows them, so a scene with many targets opens at once; a picture left
// out and a poorly rated one are reported through notices(). The newest camera picture is
// kept for the window as the AR background and published on the main thread in poll().
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/core/Texture.h"
#include "platform/tracking/Tracker.h"
#include "platform/tracking/camera/TargetTracker.h"

namespace velmora {

struct CameraTrackerOptions {
    int camera = -1;        // V4L2 device number; used when videoFile is empty
    std::string videoFile;  // a file to play instead of a camera
    bool loopFile = true;   // start the file again at its end
    bool paceFile = true;   // play the file at its own frame rate (off: as fast as possible)
    std::string dataDir;    // relative reference pictures are looked up here
    TrackerOptions tracking;
};

class CameraTrackerBackend final : public TrackerBackend {
public:
    // Opens the camera or file and reads its first frame; throws Error saying what is wrong.
    explicit CameraTrackerBackend(CameraTrackerOptions options);
    ~CameraTrackerBackend() override;
    CameraTrackerBackend(const CameraTrackerBackend&) = delete;
    CameraTrackerBackend& operator=(const CameraTrackerBackend&) = delete;

    // Hands the targets to the worker, which reads their pictures and says through notices()
    // which it left out; frames flow from the first call.
    std::vector<std::string> setTargets(const std::vector<const ImageTarget*>& targets) override;
    // Hands over queued changes; rethrows, once, a failure of the worker (a camera unplugged).
    void poll(std::vector<TargetObservation>& observations) override;
    // A line for each target that will not be found reliably, once the worker has rated them.
    std::vector<std::string> notices() override;

    // The newest camera picture, updated by poll().
    [[nodiscard]] const TexturePtr& background() const { return background_; }
    // True once a file that does not loop has been played to its end and fully processed.
    [[nodiscard]] bool finished() const { return finished_; }
    // Description of the source for log lines: "camera 0" or "video file PATH".
    [[nodiscard]] const std::string& source() const { return source_; }

private:
    struct Capture;
    void run();
    void play();
    void queue(std::vector<TargetObservation>& changes, std::uint64_t generation);

    CameraTrackerOptions options_;
    std::string source_;
    std::unique_ptr<Capture> capture_;
    TexturePtr background_;

    std::mutex mutex_;
    std::optional<std::vector<TargetSpec>> pendingTargets_;  // new targets for the worker
    std::uint64_t generation_ = 0;                           // of the targets last set
    std::deque<TargetObservation> changes_;
    std::vector<std::string> notices_;
    Pixels frame_;
    bool newFrame_ = false;
    std::string failure_;
    bool workerDone_ = false;
    bool finished_ = false;
    std::atomic<bool> stop_{false};
    std::thread worker_;
};

}  // namespace velmora
