#include "app/AppWindow.h"

#include "app/Platform.h"
#include "config/AgencyContent.h"

namespace velmora {

WindowOptions appWindowOptions(App& app) {
    WindowOptions options;
    options.renderer.dataDir = app.dataDir();
    options.renderer.cameraFovY = app.settings().number("camera_tracking.fov_y_degrees");
    options.cameraImage = [&app] { return app.platform().cameraPicture(); };
    options.targetTitle = [&app](const std::string& target) { return targetTitle(app.settings(), target); };
    options.reportTracking = [&app](const std::string& target, TrackingStatus status, const TargetPose&) {
        app.platform().reportTracking(target, static_cast<int>(status));
    };
    return options;
}

}  // namespace velmora
