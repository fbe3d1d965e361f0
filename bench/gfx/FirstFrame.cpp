// Process start to the first frame of the Menu scene on screen, as the app starts: the
// app's set-up, the window and context, the scene load, one frame drawn and presented.
// Usage: bench_gfx_first_frame START  (START: the launching shell's $EPOCHREALTIME)
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "app/App.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/Window.h"

using namespace velmora;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s START_EPOCH_SECONDS\n", argv[0]);
        return 2;
    }
    const double start = std::stod(argv[1]);
    App app(AppOptions{}, App::Mode::Headless, Observers{});
    WindowOptions options;
    options.renderer.dataDir = app.dataDir();
    auto window = Window::open(options);
    app.engine().scenes().load("Menu");
    app.engine().step(1.0 / 60);
    window->draw(app.engine());
    glFinish();
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::printf("first frame after %.1f ms\n", (now - start) * 1000);
    return 0;
}
