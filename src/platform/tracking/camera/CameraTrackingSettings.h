#pragma once
#include <string>

#include "platform/config/Settings.h"
#include "platform/tracking/camera/CameraTrackerBackend.h"

namespace velmora {
// camera_tracking.*: the camera's intrinsics (field of view or focal length), how long a
// lost target keeps its last pose, how often a followed target is re-detected, the pose
// smoothing, and whether a video file plays in a loop. The camera or file itself comes
// from the command line (--camera N, --camera-file PATH).
void declareCameraTrackingSettings(SettingsSchema& schema);

// The tracker's options from those settings, for camera `camera` or the file `videoFile`.
CameraTrackerOptions cameraTrackerOptionsFrom(const Settings& settings, int camera, std::string videoFile,
                                              std::string dataDir);
}  // namespace velmora
