#include "app/AppWindow.h"

#include "app/Platform.h"

namespace velmora {

WindowOptions appWindowOptions(App& app) {
    WindowOptions options;
    options.renderer.dataDir = app.dataDir();
    options.renderer.cameraFovY = app.settings().number("camera_tracking.fov_y_degrees");
    // No frame waits for content: texts are made on a thread of their own, and a burst of
    // new pictures spreads over frames, about two news pictures at their drawn size a frame
    // (under a millisecond of software GL).
    options.renderer.backgroundWork = true;
    options.renderer.uploadBytesPerFrame = 4u << 20;
    options.cameraImage = [&app] { return app.platform().cameraPicture(); };
    return options;
}

}  // namespace velmora
