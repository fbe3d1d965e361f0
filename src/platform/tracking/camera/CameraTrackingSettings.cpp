/*
 * Declares the camera_tracking.* settings with their help texts, then copies their values into the
 * options a CameraTrackerBackend is built from. The two functions meet only through the setting
 * names, so a key renamed in one must be renamed in the other.
 */
#include "platform/tracking/camera/CameraTrackingSettings.h"

namespace velmora {

void declareCameraTrackingSettings(SettingsSchema& s) {
    s.number("camera_tracking.fov_y_degrees", "vertical field of view of the camera, used when focal_px is 0");
    s.number("camera_tracking.focal_px", "focal length in pixels from a calibration; 0 derives it from fov_y_degrees");
    s.number("camera_tracking.hold_seconds",
             "how long a followed target lost while mostly in view keeps its predicted pose while it is looked for");
    s.integer("camera_tracking.redetect_every", "frames between re-detections of a followed target");
    s.number("camera_tracking.smoothing_min_cutoff_hz", "pose smoothing of a still target (lower: steadier)");
    s.number("camera_tracking.smoothing_beta", "how fast the smoothing lets a moving target go (higher: less lag)");
    s.boolean("camera_tracking.loop_file", "play a --camera-file video again from its start when it ends");
    // The check answers with an empty string for an accepted value and otherwise with the
    // complaint: "front" gives "", "side" gives "is not back or front".
    s.text("camera_tracking.browser_camera", "the camera the browser app asks for: back or front",
           [](const std::string& value) { return value == "back" || value == "front" ? "" : "is not back or front"; });
}

CameraTrackerOptions cameraTrackerOptionsFrom(const Settings& settings, int camera, std::string videoFile,
                                              std::string dataDir) {
    // paceFile, clock and the tracking options not set below keep their defaults, so a file plays
    // at its own frame rate unless the caller changes that.
    CameraTrackerOptions options;
    options.camera = camera;
    options.videoFile = std::move(videoFile);
    options.loopFile = settings.boolean("camera_tracking.loop_file");
    options.dataDir = std::move(dataDir);
    TrackerOptions& t = options.tracking;
    t.camera.fovYDegrees = settings.number("camera_tracking.fov_y_degrees");
    // One focal length serves both axes, which takes the pixels to be square.
    t.camera.fx = t.camera.fy = settings.number("camera_tracking.focal_px");
    t.holdSeconds = settings.number("camera_tracking.hold_seconds");
    t.redetectEvery = static_cast<int>(settings.integer("camera_tracking.redetect_every"));
    t.smoothingMinCutoff = settings.number("camera_tracking.smoothing_min_cutoff_hz");
    t.smoothingBeta = settings.number("camera_tracking.smoothing_beta");
    return options;
}

}  // namespace velmora
