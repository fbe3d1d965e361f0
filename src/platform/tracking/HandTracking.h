#pragma once
// Targets chosen by hand: without a camera picture (none on the machine, refused, not
// started) the visitor previews a printed piece by choosing it, and a script reports what
// the camera would have seen. The host provides it; what it reports reaches the targets at
// once, as a press does.
#include <string>

#include "platform/tracking/ImageTarget.h"

namespace velmora {

// Detected, tracked and extended tracked count as found: such a target is shown.
bool targetFound(TrackingStatus status);

// Where a target found without a measured pose lies: as a print on a table under the
// phone, tipped back so that what stands up from it shows its depth, centred and four
// fifths of a view `viewAspect` (width over height) wide.
TargetPose facingPose(float targetWidth, double cameraFovY, double viewAspect);
// The same on a stage of the screen (`stageAspect`: width over height), as large as leaves
// room around it for what rises from it; `printAspect` is its picture's height over width.
TargetPose stagePose(float targetWidth, float printAspect, float stageAspect, double cameraFovY);

class HandTracking {
public:
    virtual ~HandTracking() = default;
    // There is no camera picture now, so targets are chosen by hand.
    [[nodiscard]] virtual bool active() const = 0;
    // The visitor has keys to choose a piece with (1-9); a phone offers none.
    [[nodiscard]] virtual bool keys() const = 0;
    // An Error while the camera reports the targets.
    virtual void report(const std::string& targetName, TrackingStatus status, const TargetPose& pose) = 0;
    // The visitor turned the camera off for the app (a page's permission), and asking them
    // for it again; a desktop camera asks nobody.
    [[nodiscard]] virtual bool cameraRefused() const { return false; }
    virtual void askForCamera() {}
};

}  // namespace velmora
