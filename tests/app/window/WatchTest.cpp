// `--watch` in a window: an edited scene file is drawn without a restart, and a broken edit
// keeps the running scene and shows why over it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "app/LiveReload.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/Window.h"

using namespace velmora;

namespace {

namespace fs = std::filesystem;

std::string panelScene(const char* colour) {
    return std::string(R"({"scene": "Watch", "objects": [
      {"name": "Canvas", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "size": [1080, 1920]},
       "components": [{"type": "Canvas"}],
       "children": [{"name": "Panel", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "size": [0, 0]},
                     "components": [{"type": "RawImage", "color": )") +
           colour + "}]}]}]}";
}

struct Watching : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("velmora-watch-" + std::to_string(::getpid()));
    fs::path sceneFile = dir / "scenes" / "Watch.json";
    std::unique_ptr<App> app;
    std::unique_ptr<Window> window;

    Watching() {
        fs::create_directories(dir / "scenes");
        std::ofstream(sceneFile) << panelScene("[1, 0, 0, 1]");
        AppOptions options;
        options.dataDir = dir.string();
        options.settingsFile = VELMORA_SOURCE_DIR "/config/settings.toml";
        options.contentFile = VELMORA_SOURCE_DIR "/content/agency.toml";
        app = std::make_unique<App>(options, App::Mode::Headless, Observers{});
        WindowOptions windowOptions;
        windowOptions.context.visible = false;
        windowOptions.renderer.dataDir = dir.string();
        window = Window::open(windowOptions);
        app->engine().scenes().load("Watch");
    }
    ~Watching() override {
        window.reset();
        app.reset();
        fs::remove_all(dir);
    }
    // The colour drawn at a share of the window's height from its top, after one frame.
    Color32 drawnAt(double fromTop) {
        app->engine().step(1.0 / 60);
        window->draw(app->engine());
        const Pixels frame = window->readPixels();
        const auto at = (static_cast<std::size_t>(frame.height * fromTop) * frame.width + frame.width / 2) * 4;
        return {frame.rgba[at], frame.rgba[at + 1], frame.rgba[at + 2], frame.rgba[at + 3]};
    }
    // Rewrites the scene file so its time or size differs from what was seen.
    void edit(const std::string& text) {
        std::ofstream(sceneFile) << text;
        fs::last_write_time(sceneFile, fs::last_write_time(sceneFile) + std::chrono::seconds(1));
    }
};

}  // namespace

TEST_F(Watching, DrawsAnEditedSceneAndKeepsItWhenAnEditBreaksIt) {
    LiveReload reload(*app);
    EXPECT_EQ(drawnAt(0.5).r, 255);

    reload.poll();  // nothing changed: the same scene stays
    const Scene* first = &app->engine().scenes().current();
    edit(panelScene("[0, 1, 0, 1]"));
    reload.poll();
    EXPECT_NE(&app->engine().scenes().current(), first);
    const Color32 edited = drawnAt(0.5);
    EXPECT_EQ(edited.r, 0);
    EXPECT_EQ(edited.g, 255);

    const Scene* good = &app->engine().scenes().current();
    edit(R"({"scene": "Watch", "objects": [{"name": "Canvas", "components": [{"type": "RawImag"}]}]})");
    reload.poll();
    EXPECT_EQ(&app->engine().scenes().current(), good);
    EXPECT_EQ(reload.problem(), "scenes/Watch.json: Canvas: unknown component type RawImag");
    EXPECT_EQ(drawnAt(0.5).g, 255);  // the old scene runs on
    const Color32 strip = drawnAt(0.05);
    EXPECT_GT(strip.r, 100);
    EXPECT_LT(strip.g, 60);  // the problem's red strip over the top
    ASSERT_NE(good->find("Reload Problem/Strip/Text"), nullptr);

    edit(panelScene("[0, 0, 1, 1]"));
    reload.poll();
    EXPECT_EQ(reload.problem(), "");
    EXPECT_EQ(drawnAt(0.05).b, 255);  // fixed: the strip went with the old scene
}
