// velmora in a browser page: the menu on the page's canvas, driven by the browser's frame
// callback. The page's address may carry harmless settings for this visit (see
// PageSettings): `?set=KEY=VALUE` (repeatable), and `?scene=AR` opens the AR view. Browser tests and benchmarks look
// inside through the exported velmora_* functions below; the visitor never needs them.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

#include <opencv2/core/utility.hpp>

#include "app/App.h"
#include "app/AppWindow.h"
#include "app/Inspect.h"
#include "app/PageSettings.h"
#include "app/Platform.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/Window.h"
#include "platform/gfx/web/PhoneBackKey.h"
#include "platform/gfx/web/PhoneKeyboard.h"
#include "platform/tracking/ImageTarget.h"
#include "platform/tracking/camera/TrackingTimes.h"

using namespace velmora;

// The page's `set` parameters, one a line.
EM_JS(char*, velmora_page_settings, (), {
    const text = new URLSearchParams(window.location.search).getAll("set").join("\n");
    const size = lengthBytesUTF8(text) + 1;
    const p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});

// The page's own origin, "https://host[:port]".
EM_JS(char*, velmora_page_origin, (), {
    const text = window.location.origin;
    const size = lengthBytesUTF8(text) + 1;
    const p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});

// The scene the page's address names (`?scene=AR`, what a printed card's code may link
// to), or the menu.
EM_JS(char*, velmora_page_scene, (), {
    const text = new URLSearchParams(window.location.search).get("scene") || "Menu";
    const size = lengthBytesUTF8(text) + 1;
    const p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});

// An address taken from the page's own, as a link in it would be.
EM_JS(char*, velmora_page_url, (const char* relative), {
    const text = new URL(UTF8ToString(relative), window.location.href).href;
    const size = lengthBytesUTF8(text) + 1;
    const p = _malloc(size);
    stringToUTF8(text, p, size);
    return p;
});

namespace {

std::string takeText(char* text) {
    std::string copy = text;
    std::free(text);
    return copy;
}

// The values of the `set` parameters of the page's address.
std::vector<std::string> settingsFromAddress() {
    std::vector<std::string> values;
    std::istringstream lines(takeText(velmora_page_settings()));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) values.push_back(line);
    }
    return values;
}

struct Page {
    std::unique_ptr<App> app;
    std::unique_ptr<Window> window;
    double last = 0;
    long frames = 0;
    double stepMs = 0;                       // the last frame's engine step and drawing
    Pixels shot;                             // the last picture velmora_picture() read back
    std::unique_ptr<TrackingReplay> replay;  // the benchmark's tracker run
    std::string firstScene;
};

Page* thePage = nullptr;

// The page cannot start: the visitor reads why in place of the app.
void fail(const std::exception& e) {
    std::cerr << "velmora: " << e.what() << std::endl;
    EM_ASM(
        {
            if (Module.onFailure) Module.onFailure(UTF8ToString($0));
        },
        e.what());
}

// One browser frame: input, one engine step on the real clock, drawing. The first scene
// goes live once its files are in place (the AR view's come after the page's).
void frame(void* arg) {
    Page& page = *static_cast<Page*>(arg);
    SceneManager& scenes = page.app->engine().scenes();
    if (!scenes.hasScene()) {
        if (!scenes.ready(page.firstScene)) return;
        try {
            scenes.load(page.firstScene);
        } catch (const std::exception& e) {
            fail(e);
            emscripten_cancel_main_loop();
            return;
        }
    }
    const double now = emscripten_get_now() / 1000.0;
    const double seconds = page.last == 0 ? 0 : now - page.last;
    page.last = now;
    Engine& engine = page.app->engine();
    page.window->pumpEvents(engine);
    // A tab in the background gets no frames; coming back is one ordinary frame, not a jump.
    engine.step(std::clamp(seconds, 0.0, 0.1));
    page.window->draw(engine);
    page.stepMs = emscripten_get_now() - now * 1000.0;
    if (++page.frames == 1)
        EM_ASM({
            if (Module.onFirstFrame) Module.onFirstFrame();
        });
}

}  // namespace

extern "C" {

// Frames drawn so far, and how long the last one took (ms), for tests and benchmarks.
EMSCRIPTEN_KEEPALIVE long velmora_frames() { return thePage != nullptr ? thePage->frames : 0; }
EMSCRIPTEN_KEEPALIVE double velmora_frame_ms() { return thePage != nullptr ? thePage->stepMs : 0; }

// The scene as last drawn, at its design size: RGBA rows; width and height written to `size`.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* velmora_picture(int* size) {
    thePage->shot = thePage->window->readPixels();
    size[0] = thePage->shot.width;
    size[1] = thePage->shot.height;
    return thePage->shot.rgba.data();
}

// The tracking status (0 to 4) of the current scene's target named `name`; -1 when none.
EMSCRIPTEN_KEEPALIVE int velmora_target_status(const char* name) {
    Engine& engine = thePage->app->engine();
    int status = -1;
    if (!engine.scenes().hasScene()) return status;
    engine.scenes().current().forEachObject([&](SceneObject& o) {
        const ImageTarget* t = o.get<ImageTarget>();
        if (t != nullptr && t->targetName == name) status = static_cast<int>(t->status());
    });
    return status;
}

// The text of the shown object named `name` (an input field's, else its first UI text), as
// the runner's `get NAME text` says it; null when none is shown. The caller frees it.
EMSCRIPTEN_KEEPALIVE char* velmora_text(const char* name) {
    Engine& engine = thePage->app->engine();
    if (!engine.scenes().hasScene()) return nullptr;
    const SceneObject* shown = nullptr;
    engine.scenes().current().forEachObject([&](SceneObject& o) {
        if (shown == nullptr && o.name() == name && o.activeInHierarchy()) shown = &o;
    });
    if (shown == nullptr) return nullptr;
    return strdup(objectProperty(*shown, "text", thePage->app->registry()).c_str());
}

// The tracker's work on `count` grey 640x480 frames end to end at `frames` (kept until the
// replay is over) with the twelve first targets, played through a tracking worker as the
// camera's frames are, with as many threads (the AR view's files must be in). It runs while
// the page goes on; velmora_replay_result says -1 until it is over, then writes the medians
// of a detection frame and of a followed frame in ms, the number of each and the tracker's
// threads into `out`, and returns the number of targets left out. Its worker is a thread
// beyond the page's pool (the camera's own worker keeps its place), which the browser
// starts while the main thread is free.
EMSCRIPTEN_KEEPALIVE void velmora_replay_tracking(const std::uint8_t* frames, int count) {
    thePage->replay = std::make_unique<TrackingReplay>(twelveTargets(thePage->app->dataDir()), frames,
                                                       static_cast<std::size_t>(count), cv::Size{640, 480});
}

EMSCRIPTEN_KEEPALIVE int velmora_replay_result(double* out) {
    if (!thePage->replay->finished()) return -1;
    const TrackingTimes times = thePage->replay->times();
    out[0] = median(times.detectionMs);
    out[1] = median(times.followedMs);
    out[2] = static_cast<double>(times.detectionMs.size());
    out[3] = static_cast<double>(times.followedMs.size());
    out[4] = cv::getNumThreads();
    return static_cast<int>(times.leftOut.size());
}

// Where the visible button or input field named `name` is, as fractions of the canvas
// from its top left (x, y into `at`); false when none is on screen.
EMSCRIPTEN_KEEPALIVE int velmora_locate(const char* name, double* at) {
    SceneRenderer& renderer = thePage->window->renderer();
    for (const HitRegion& region : renderer.hitRegions()) {
        if (region.target == nullptr || region.target->name() != name) continue;
        Vec2 centre{0, 0};
        for (const Vec2& c : region.corners) centre = {centre.x + c.x / 4, centre.y + c.y / 4};
        if (!region.contains(centre)) continue;
        // Framebuffer rows count from the bottom.
        at[0] = centre.x / static_cast<float>(renderer.width());
        at[1] = 1.0 - centre.y / static_cast<float>(renderer.height());
        return 1;
    }
    return 0;
}
}

int main() {
    // SDL would otherwise pick its off-screen driver: the page has no display variable.
    setenv("SDL_VIDEODRIVER", "emscripten", 1);
    AppOptions options;
    options.dataDir = "/";
    // The news and the gallery come from the server that serves the page, and enquiries and
    // statistics go to it: a page cannot speak SMTP.
    const auto beside = [](const char* relative) { return takeText(velmora_page_url(relative)); };
    options.overrides = {"news.text_url=" + beside("content/news/"),
                         "gallery.carousel_url=" + beside("content/gallery/"),
                         "gallery.text_url=" + beside("content/gallery/captions.txt"),
                         "mail.mode=relay",
                         "mail.relay_url=" + beside("/api/enquiry"),
                         "stats.collector_url=" + beside("/api/stats")};
    const PageSettings fromAddress = pageSettings(settingsFromAddress(), takeText(velmora_page_origin()));
    for (const std::string& refused : fromAddress.refused) std::cout << "log: " << refused << std::endl;
    options.overrides.insert(options.overrides.end(), fromAddress.taken.begin(), fromAddress.taken.end());

    // The page lives until the tab closes: nothing here is ever torn down.
    auto* page = thePage = new Page;
    try {
        Observers observers;
        observers.log = [](std::string_view line) { std::cout << "log: " << line << std::endl; };
        page->app = std::make_unique<App>(options, App::Mode::Window, observers);
        WindowOptions windowOptions = appWindowOptions(*page->app);
        windowOptions.renderer.fontDir = "/fonts";
        windowOptions.textEntry = placePhoneKeyboard;
        followPhoneBackKey(windowOptions);
        // A wait on the page's main thread holds up the browser itself (its events, and the
        // threads that need the main thread to go on): a text or picture still being made
        // shows in a later frame instead.
        windowOptions.renderer.pictureWaitSeconds = 0;
        page->window = Window::open(windowOptions);
        page->firstScene = takeText(velmora_page_scene()) == "AR" ? "AR" : "Menu";
    } catch (const std::exception& e) {
        fail(e);
        return 2;
    }
    emscripten_set_main_loop_arg(frame, page, 0, false);
    return 0;
}
