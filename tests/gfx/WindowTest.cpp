#include <SDL.h>
#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "GfxFixture.h"
#include "SyntheticInput.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/Window.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Drives a hidden window with synthetic SDL events, as a visitor's mouse would.
struct WindowDriving : ::testing::Test {
    struct Report {
        std::string name;
        TrackingStatus status;
        TargetPose pose;
    };
    std::vector<Report> reports;
    Engine engine;
    SceneFiles files;
    std::unique_ptr<Window> window = open();
    SyntheticInput input{*window, engine};

    std::unique_ptr<Window> open() {
        WindowOptions options;
        options.context.visible = false;
        options.renderer.dataDir = kGfxDir;
        options.reportTracking = [this](const std::string& name, TrackingStatus status, const TargetPose& pose) {
            reports.push_back({name, status, pose});
        };
        return Window::open(options);
    }
    Scene& show(const std::string& name) {
        Scene& scene = files.load(engine, name);
        input.frame();
        return scene;
    }
};

}  // namespace

TEST_F(WindowDriving, ClicksPressOnlyVisibleInteractableButtonsAndDragsMoveTheStrip) {
    Scene& scene = show("Demo");
    Probe& probe = *scene.find("Probe")->get<Probe>();

    input.click(SyntheticInput::centre(scene, "Canvas/Strip/Content/Btn Plain"));
    EXPECT_EQ(probe.clicks, 1);
    EXPECT_EQ(scene.selected(), scene.find("Canvas/Strip/Content/Btn Plain"));

    // Held down, a button shows its pressed look; released elsewhere, it is not pressed.
    scene.select(nullptr);
    // The label's left: plain button colour there.
    const Vec2 send = SyntheticInput::centre(scene, "Canvas/Form/Send") - Vec2{150, 0};
    auto red = [&] {
        const Pixels frame = window->readPixels();
        return frame.rgba[(static_cast<std::size_t>(1920 - send.y) * 1080 + static_cast<std::size_t>(send.x)) * 4];
    };
    const int normal = red();
    input.mouse(SDL_MOUSEBUTTONDOWN, send);
    input.frame();
    EXPECT_EQ(window->input().pressed(), scene.find("Canvas/Form/Send"));
    EXPECT_NEAR(red(), normal * 0.78, 1.5);  // the button's pressed colour
    input.mouse(SDL_MOUSEBUTTONUP, SyntheticInput::centre(scene, "Canvas/Header"));
    input.frame();
    EXPECT_EQ(scene.selected(), nullptr);
    EXPECT_EQ(red(), normal);

    // The disabled button and the panel below the strip take no presses.
    scene.select(nullptr);
    input.click(SyntheticInput::centre(scene, "Canvas/Strip/Content/Btn Off") - Vec2{150, 0});
    input.click(SyntheticInput::centre(scene, "Canvas/Form"));
    EXPECT_EQ(scene.selected(), nullptr);

    // A drag that starts on a button moves the strip under the pointer and presses nothing.
    auto& content = *scene.find("Canvas/Strip/Content")->get<RectTransform>();
    const float before = content.anchoredPosition.x;
    const Vec2 start = SyntheticInput::centre(scene, "Canvas/Strip/Content/Btn Pictures");
    input.mouse(SDL_MOUSEBUTTONDOWN, start);
    for (int i = 1; i <= 6; ++i) {
        input.mouse(SDL_MOUSEMOTION, start - Vec2{50.0f * static_cast<float>(i), 0});
        input.frame();
    }
    EXPECT_EQ(probe.begins, 1);
    EXPECT_EQ(probe.ends, 0);
    input.mouse(SDL_MOUSEBUTTONUP, start - Vec2{300, 0});
    EXPECT_EQ(probe.ends, 1);
    EXPECT_NEAR(content.anchoredPosition.x, before - 300, 4);  // window pixels are two canvas units
    EXPECT_EQ(scene.selected(), nullptr);
    EXPECT_EQ(probe.clicks, 1);
}

TEST_F(WindowDriving, TypingEditsTheFocusedFieldOnly) {
    Scene& scene = show("Demo");
    auto& name = *scene.find("Canvas/Form/Name")->get<InputField>();
    auto& email = *scene.find("Canvas/Form/Email")->get<InputField>();
    input.type("ignored");  // nothing has the focus yet
    input.click(SyntheticInput::centre(scene, "Canvas/Form/Name"));
    ASSERT_EQ(window->input().focused(), &name);
    input.type("Ada Lovelac\xC3\xA9");
    input.key(SDLK_BACKSPACE);
    SDL_SetClipboardText(" Jr");
    input.key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(name.text, "Ada Lovelac Jr");
    input.key(SDLK_RETURN);  // a single-line field takes no line feed
    EXPECT_EQ(name.text, "Ada Lovelac Jr");

    input.click(SyntheticInput::centre(scene, "Canvas/Form/Message"));
    input.key(SDLK_RETURN);
    input.type("Thanks");
    EXPECT_EQ(scene.find("Canvas/Form/Message")->get<InputField>()->text,
              "Hello,\nwe would like an app for our brochure.\nThanks");

    input.key(SDLK_TAB);  // Tab goes on to the next field, and from the last round to the first
    EXPECT_EQ(window->input().focused(), &name);
    input.key(SDLK_TAB);
    EXPECT_EQ(window->input().focused(), &email);

    input.click(SyntheticInput::centre(scene, "Canvas/Header"));  // a click elsewhere ends the focus
    EXPECT_EQ(window->input().focused(), nullptr);
    input.type("x");
    EXPECT_EQ(email.text, "ada@example.org");
    EXPECT_EQ(name.text, "Ada Lovelac Jr");
}

TEST_F(WindowDriving, WithoutACameraKeysAndTheListSwitchTargetsAndEscapeQuits) {
    Scene& scene = show("ArDemo");
    input.key(SDLK_1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].name, "Demo");
    EXPECT_EQ(reports[0].status, TrackingStatus::Tracked);
    EXPECT_LT(reports[0].pose.position.z, -0.05f);  // in front of the viewer
    scene.find("Target")->get<ImageTarget>()->report(reports[0].status, reports[0].pose);
    input.frame();
    input.key(SDLK_1);  // found: the key loses it again
    EXPECT_EQ(reports.back().status, TrackingStatus::NoPose);

    // The on-screen list: the second row is the second target.
    const auto& regions = window->renderer().hitRegions();
    const auto row = std::find_if(regions.begin(), regions.end(), [](const HitRegion& r) {
        return r.kind == HitRegion::Kind::TargetRow && r.row == 1;
    });
    ASSERT_NE(row, regions.end());
    input.click({(row->corners[0].x + row->corners[2].x) / 2, (row->corners[0].y + row->corners[2].y) / 2});
    EXPECT_EQ(reports.back().name, "Lost");
    EXPECT_EQ(reports.back().status, TrackingStatus::Tracked);

    EXPECT_TRUE(window->pumpEvents(engine));
    input.key(SDLK_ESCAPE);
    EXPECT_FALSE(window->pumpEvents(engine));
}

TEST(WindowOpening, ADriverThatCannotBeHadIsOneClearError) {
    const char* before = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = before ? before : "";
    setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
    try {
        Window::open(WindowOptions{});
        ADD_FAILURE() << "opened a window without a driver";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), ::testing::StartsWith("cannot start the video driver no-such-driver: "));
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
    if (before) {
        setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_VIDEODRIVER");
    }
}

// The window path on a real X server: run under `xvfb-run` (CTest does); skipped elsewhere.
TEST(WindowSmoke, DrawsTheSamePixelsInAnX11Window) {
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (std::getenv("DISPLAY") == nullptr || (driver != nullptr && *driver != '\0')) {
        GTEST_SKIP() << "needs an X display and no SDL_VIDEODRIVER";
    }
    WindowOptions options;
    options.renderer.dataDir = kGfxDir;
    auto window = Window::open(options);
    EXPECT_EQ(window->context().driver(), "x11");
    SDL_Rect usable{};
    ASSERT_EQ(SDL_GetDisplayUsableBounds(0, &usable), 0);
    int w = 0, h = 0;
    SDL_GetWindowSize(window->context().window(), &w, &h);
    EXPECT_LE(h, usable.h);  // shrunk to fit, in its shape
    EXPECT_NEAR(static_cast<double>(w) / h, 9.0 / 16.0, 0.01);
    Engine engine;
    SceneFiles files;
    files.load(engine, "Demo");
    engine.step(1.0 / 60);
    window->draw(engine);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));  // drawn and scaled into the window
    EXPECT_TRUE(matchesGolden(window->readPixels(), "demo-menu"));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_FALSE(window->pumpEvents(engine));
}
