// One frame of the Menu scene (and of the AR scene with a card found) drawn at 1080x1920
// into the off-screen framebuffer and finished by the GL, and the Menu's whole frame in the
// window; items per second = frames per second.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include "app/App.h"
#include "app/Platform.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/gfx/Window.h"

using namespace velmora;

namespace {

void drawFrames(benchmark::State& state, const char* sceneName, const char* target) {
    auto context = GlContext::headless();
    App app(AppOptions{}, App::Mode::Headless, Observers{});
    RendererOptions options;
    options.dataDir = app.dataDir();
    SceneRenderer renderer(options);
    app.engine().scenes().load(sceneName);
    if (target != nullptr) app.platform().reportTracking(target, 3);
    for (int i = 0; i < 120; ++i) app.engine().step(1.0 / 60);  // downloads in, fades done
    renderer.draw(app.engine().scenes().current());
    glFinish();
    for (auto _ : state) {
        renderer.draw(app.engine().scenes().current());
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}

void MenuFrame(benchmark::State& state) { drawFrames(state, "Menu", nullptr); }

// The whole frame as the window shows it: the engine's step, the scene drawn, scaled into
// a 540x960 window and swapped.
void MenuFrameInTheWindow(benchmark::State& state) {
    App app(AppOptions{}, App::Mode::Headless, Observers{});
    WindowOptions options;
    options.renderer.dataDir = app.dataDir();
    auto window = Window::open(options);
    app.engine().scenes().load("Menu");
    for (int i = 0; i < 120; ++i) app.engine().step(1.0 / 60);
    for (auto _ : state) {
        window->pumpEvents(app.engine());
        app.engine().step(1.0 / 60);
        window->draw(app.engine());
        glFinish();
    }
    state.SetItemsProcessed(state.iterations());
}
void ArFrameWithACardFound(benchmark::State& state) { drawFrames(state, "AR", "Card_Torvin"); }

}  // namespace

BENCHMARK(MenuFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MenuFrameInTheWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ArFrameWithACardFound)->Unit(benchmark::kMillisecond)->UseRealTime();
