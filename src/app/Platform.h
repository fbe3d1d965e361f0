#pragma once
// The backends behind the platform interfaces for one app run, chosen by the host's mode:
// the window gets the system's services, the headless runner records what leaves the app.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/core/Texture.h"

namespace velmora {

class Platform {
public:
    Platform(App& app, App::Mode mode, const Observers& observers);
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;

    // Controls the headless runner uses in place of the world outside.
    void setReachability(const std::string& mode);  // none | carrier | local
    void reportTracking(const std::string& targetName, int status);
    // The newest camera picture, the AR view's background; null without a camera.
    [[nodiscard]] TexturePtr cameraPicture() const;

private:
    struct Backends;
    std::unique_ptr<Backends> backends_;
};

}  // namespace velmora
