#pragma once
// The runner's `screenshot NAME`: draws the current scene off-screen at its design size and
// writes DIR/NAME.png. Without a folder (no --screenshot-dir) the command does nothing, so
// scenarios that only check state run at full speed and open no GL context.
#include <memory>
#include <string>

#include "platform/gfx/SceneRenderer.h"

namespace velmora {

class App;
class GlContext;
class Runner;

class Screenshots {
public:
    Screenshots(App& app, std::string dir);
    ~Screenshots();
    Screenshots(const Screenshots&) = delete;
    Screenshots& operator=(const Screenshots&) = delete;

    // NAME: letters, digits, '.', '-' and '_' only, so it names a file inside DIR.
    void take(const std::string& name);
    void addTo(Runner& runner);

private:
    App& app_;
    std::string dir_;
    std::unique_ptr<GlContext> context_;
    std::unique_ptr<SceneRenderer> renderer_;
};

}  // namespace velmora
