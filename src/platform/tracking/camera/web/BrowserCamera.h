#pragma once
// The tracker backend of the page: the browser's camera (getUserMedia, which asks the
// visitor first) feeds the same recogniser and tracker as the desktop's camera. The camera
// starts when a scene with targets loads; each new camera picture is copied out of a
// <video> element, becomes the AR background and goes through the tracker on the main
// thread (the page has one). When the visitor refuses the camera or there is none, one log
// line says so and the scene's targets can be switched by hand, as without a camera.
#include <memory>
#include <string>

#include "platform/core/Texture.h"
#include "platform/tracking/ScriptedTrackerBackend.h"
#include "platform/tracking/Tracker.h"
#include "platform/tracking/camera/TargetTracker.h"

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
    // Tracks the newest camera picture, if there is one; throws Error once when the camera
    // cannot be had.
    void poll(std::vector<TargetObservation>& observations) override;
    // Rating the targets would hold up the page's only thread; the desktop's camera says
    // which targets are unreliable.
    std::vector<std::string> notices() override { return {}; }

    // A status chosen by the visitor from the target list, while there is no camera picture.
    void setByHand(const std::string& targetName, TrackingStatus status) { byHand_.set(targetName, status); }

    // The newest camera picture; null while there is none (not started, refused, missing).
    [[nodiscard]] TexturePtr background() const { return shown_ ? background_ : nullptr; }

private:
    BrowserCameraOptions options_;
    int id_ = 0;  // the page's camera, once asked for
    std::unique_ptr<TargetTracker> tracker_;
    ScriptedTrackerBackend byHand_;
    TexturePtr background_;
    bool shown_ = false;
    bool failureTold_ = false;
    cv::Mat gray_;
};

}  // namespace velmora
