#pragma once
// The tracker backend of the page: the browser's camera (getUserMedia, which asks the
// visitor first) feeds the same recogniser and tracker as the desktop's camera. The camera
// starts when a scene with targets loads. The main thread only copies a camera picture out
// of a <video> element when the tracking worker is ready for one; the worker tracks it on
// its own thread, as on the desktop, and hands it back with the poses as the AR background,
// so drawing keeps the display's rate while a detection runs. When the visitor refuses the
// camera or there is none, one log line says so and the scene's targets can be switched by
// hand, as without a camera.
#include <memory>
#include <string>

#include "platform/core/Texture.h"
#include "platform/tracking/ScriptedTrackerBackend.h"
#include "platform/tracking/Tracker.h"
#include "platform/tracking/camera/TargetTracker.h"
#include "platform/tracking/camera/TrackingWorker.h"

namespace velmora {

struct BrowserCameraOptions {
    std::string facing = "environment";  // the back camera; "user" is the front one
    int width = 640;                     // asked for, so that the focal length holds
    int height = 480;
    std::string dataDir;  // relative reference pictures are looked up here
    TrackerOptions tracking;
};

class BrowserCamera final : public TrackerBackend {
public:
    explicit BrowserCamera(BrowserCameraOptions options);
    ~BrowserCamera() override;
    BrowserCamera(const BrowserCamera&) = delete;
    BrowserCamera& operator=(const BrowserCamera&) = delete;

    std::vector<std::string> setTargets(const std::vector<const ImageTarget*>& targets) override;
    // Hands a new camera picture to the worker when it is ready for one and takes what it
    // found; throws Error once when the camera cannot be had or the worker failed.
    void poll(std::vector<TargetObservation>& observations) override;
    // The targets the worker left out, once it has read them.
    std::vector<std::string> notices() override { return worker_.notices(); }

    // A status chosen by the visitor from the target list, while there is no camera picture.
    void setByHand(const std::string& targetName, TrackingStatus status, const TargetPose& pose = {}) {
        byHand_.set(targetName, status, pose);
    }

    // Whether the visitor turned the camera off for the page; askAgain() asks them anew
    // (the browser asks once more only when its setting allows it again).
    [[nodiscard]] bool refused() const;
    void askAgain();

    // The newest camera picture; null while there is none (not started, refused, missing).
    [[nodiscard]] TexturePtr background() const { return shown_ ? background_ : nullptr; }

private:
    BrowserCameraOptions options_;
    int id_ = 0;  // the page's camera, once asked for
    ScriptedTrackerBackend byHand_;
    TexturePtr background_;
    bool shown_ = false;
    bool failureTold_ = false;
    TrackingWorker worker_;
};

}  // namespace velmora
