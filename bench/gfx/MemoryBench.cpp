// Resident memory of the app's window (the offscreen driver, software GL) on the shipped data:
// the still menu, the AR view without a camera showing its drawer, the AR view with a video
// piece chosen and playing, and the menu after one and after ten full visits (every piece
// chosen in the AR view and back). Each line gives the process's resident memory, the part
// of it that is the GL's own libraries (mapped files of the software GL, the same for any
// program that draws with it; on a phone the GPU driver's), the rest, and the decoded
// pictures the app holds against its budget.
//   SDL_VIDEODRIVER=offscreen taskset -c 0,1 build/bench/gfx/bench_memory
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/App.h"
#include "app/AppWindow.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/Window.h"

using namespace velmora;

namespace {

struct Resident {
    double totalMb = 0, glMb = 0;
};

bool isGlLibrary(const std::string& path) {
    for (const char* name : {"libGL", "libEGL", "libGLES", "libglapi", "libgallium", "_dri.so", "libLLVM", "libdrm"}) {
        if (path.find(name) != std::string::npos) return true;
    }
    return false;
}

// Sums each mapping's Rss from /proc/self/smaps, the GL's libraries apart.
Resident resident() {
    std::ifstream smaps("/proc/self/smaps");
    Resident r;
    bool gl = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.rfind("Rss:", 0) == 0) {
            const double mb = std::stod(line.substr(4)) / 1024;
            r.totalMb += mb;
            if (gl) r.glMb += mb;
        } else if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) &&
                   line.find('-') < line.find(' ')) {
            const auto slash = line.find('/');
            gl = slash != std::string::npos && isGlLibrary(line.substr(slash));
        }
    }
    return r;
}

class WindowRun {
public:
    WindowRun() {
        AppOptions options;
        options.overrides.emplace_back("network.reachability=local");
        app_ = std::make_unique<App>(options, App::Mode::Window, Observers{});
        window_ = Window::open(appWindowOptions(*app_));
    }
    Engine& engine() { return app_->engine(); }
    // Real-time frames, drawn as the window draws them, so that downloads and decodes land.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            window_->pumpEvents(engine());
            engine().step(1.0 / 60);
            window_->draw(engine());
        }
    }
    void pressKey(SDL_Keycode key) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
        event.type = SDL_KEYUP;
        SDL_PushEvent(&event);
    }
    void report(const char* state) {
        const Resident r = resident();
        std::printf("| %s | %.1f MB | %.1f MB | %.1f MB | %.1f MB |\n", state, r.totalMb, r.glMb, r.totalMb - r.glMb,
                    static_cast<double>(app_->pictureBudget().inUse()) / (1 << 20));
        std::fflush(stdout);
    }
    void visit() {
        engine().scenes().load("AR");
        frames(60);
        for (SDL_Keycode key = SDLK_1; key <= SDLK_9; ++key) {
            pressKey(key);
            frames(30);
        }
        engine().scenes().load("Menu");
        frames(60);
    }

private:
    std::unique_ptr<App> app_;
    std::unique_ptr<Window> window_;
};

}  // namespace

int main() {
    WindowRun run;
    std::printf("| state | resident | the GL's libraries | the rest | decoded pictures |\n|---|---|---|---|---|\n");
    run.frames(180);
    run.report("menu, still");
    run.engine().scenes().load("AR");
    run.frames(180);
    run.report("AR view, no camera: the drawer");
    run.pressKey(SDLK_9);  // the Quellon brochure: a video on the print
    run.frames(180);
    run.report("AR view, a video piece playing");
    run.engine().scenes().load("Menu");
    run.visit();
    run.report("menu after a full visit");
    for (int i = 1; i < 10; ++i) run.visit();
    run.report("menu after ten full visits");
    return 0;
}
