#pragma once
// The tracker backend that looks through a real camera (V4L2 device N) or plays a video
// file. The tracking worker's thread grabs each frame itself and tracks it (see
// TrackingWorker); new targets are read, described and rated there, so a scene with many
// targets opens at once. The newest camera picture is kept for the window as the AR
// background and published on the main thread in poll().
#include <functional>
#include <memory>
#include <string>

#include "platform/core/Texture.h"
#include "platform/tracking/Tracker.h"
#include "platform/tracking/camera/TargetTracker.h"
#include "platform/tracking/camera/TrackingWorker.h"

namespace velmora {

struct CameraTrackerOptions {
    int camera = -1;        // V4L2 device number; used when videoFile is empty
    std::string videoFile;  // a file to play instead of a camera
    bool loopFile = true;   // start the file again at its end
    bool paceFile = true;   // play the file at its own frame rate (off: as fast as possible)
    // A fixed clock (the runner's) that a file is played in step with instead: before each
    // poll, every frame of the file up to the clock's time is tracked, so the same run
    // reports the same on any machine under any load.
    std::function<double()> clock;
    std::string dataDir;  // relative reference pictures are looked up here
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
    // A line for each target left out or that will not be found reliably, once the worker
    // has read and rated them.
    std::vector<std::string> notices() override;

    // The newest camera picture, updated by poll().
    [[nodiscard]] const TexturePtr& background() const { return background_; }
    // True once a file that does not loop has been played to its end and fully processed.
    [[nodiscard]] bool finished() const { return finished_; }
    // Description of the source for log lines: "camera 0" or "video file PATH".
    [[nodiscard]] const std::string& source() const { return source_; }

private:
    struct Capture;
    // The worker's frame source: the next frame of the camera or file, paced for a file.
    std::optional<CameraFrame> nextFrame();

    CameraTrackerOptions options_;
    std::string source_;
    std::unique_ptr<Capture> capture_;
    TexturePtr background_;
    bool finished_ = false;
    TrackingWorker worker_;  // last: it stops before the capture it reads goes
};

}  // namespace velmora
