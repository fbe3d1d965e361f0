#include <SDL.h>
#include <epoxy/gl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "fixtures/GfxFixture.h"
#include "fixtures/SyntheticInput.h"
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
    Engine engine;
    SceneFiles files;
    std::unique_ptr<Window> window = open();
    SyntheticInput input{*window, engine};

    std::unique_ptr<Window> open() {
        WindowOptions options;
        options.context.visible = false;
        options.renderer.dataDir = kGfxDir;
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
    input.key(SDLK_END, KMOD_LCTRL);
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

// The caret follows clicks and keys, the selection goes to and from the clipboard, an input
// method's composition shows until committed, and a field's text scrolls inside it so that
// the caret stays in view.
TEST_F(WindowDriving, FieldsEditAroundACaretAndScrollToKeepItInView) {
    Scene& scene = show("Demo");
    auto field = [&](const char* name) -> InputField& {
        return *scene.find(std::string("Canvas/Form/") + name)->get<InputField>();
    };
    auto rect = [&](const char* name) {
        return scene.find(std::string("Canvas/Form/") + name)->get<RectTransform>()->worldRect();
    };
    auto clipboard = [] {
        char* text = SDL_GetClipboardText();
        std::string copy = text ? text : "";
        SDL_free(text);
        return copy;
    };
    auto layout = [&](const InputField& f) -> const FieldLayout& { return window->renderer().fieldLayouts().at(&f); };

    InputField& email = field("Email");
    const Rect emailBox = rect("Email");
    input.click({emailBox.x + 26, emailBox.y + emailBox.height / 2});  // just before the first letter
    ASSERT_EQ(window->input().focused(), &email);
    EXPECT_EQ(email.caret, 0u);
    for (int i = 0; i < 3; ++i) input.key(SDLK_RIGHT, KMOD_LSHIFT);
    input.key(SDLK_c, KMOD_LCTRL);
    EXPECT_EQ(clipboard(), "ada");
    input.key(SDLK_END);
    input.type(".uk");
    EXPECT_EQ(email.text, "ada@example.org.uk");
    input.key(SDLK_HOME, KMOD_LSHIFT);
    input.key(SDLK_x, KMOD_LCTRL);
    EXPECT_EQ(email.text, "");
    EXPECT_EQ(clipboard(), "ada@example.org.uk");

    // Dragging across the text selects it.
    input.type("ada@example.org");
    input.frame();
    const FieldLayout& typed = layout(email);
    input.drag(typed.stops[4].at + Vec2{0, 10}, {typed.stops[11].at.x - typed.stops[4].at.x, 0}, 4);
    EXPECT_EQ(email.selectedText(), "example");
    input.key(SDLK_a, KMOD_LCTRL);
    input.key(SDLK_BACKSPACE);

    // Three lines pasted into one line are one line, scrolled so that its end shows.
    SDL_SetClipboardText("first line\nsecond line\r\nthird line of an address far too long for the field");
    input.key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(email.text, "first line second line third line of an address far too long for the field");
    input.frame();
    const FieldLayout& oneLine = layout(email);
    EXPECT_EQ(oneLine.stops.back().line, 0);
    EXPECT_LT(oneLine.stops.front().at.x, emailBox.x);
    EXPECT_GT(oneLine.stops.back().at.x, emailBox.x + emailBox.width / 2);
    EXPECT_LT(oneLine.stops.back().at.x, emailBox.x + emailBox.width);

    // Up and Down keep to the drawn lines; a message longer than its box scrolls with the caret.
    InputField& message = field("Message");
    const Rect messageBox = rect("Message");
    input.click(SyntheticInput::centre(scene, "Canvas/Form/Message"));
    input.key(SDLK_END, KMOD_LCTRL);
    input.key(SDLK_UP);
    EXPECT_EQ(message.caret, std::string("Hello,").size());
    input.key(SDLK_DOWN);
    EXPECT_GT(message.caret, std::string("Hello,\n").size());
    EXPECT_LT(message.caret, message.text.size());
    input.key(SDLK_END, KMOD_LCTRL);
    for (int i = 0; i < 12; ++i) {
        input.key(SDLK_RETURN);
        input.type("one more line");
    }
    input.frame();
    const FieldLayout& lines = layout(message);
    EXPECT_GT(lines.stops.front().at.y, messageBox.y + messageBox.height);  // the first line scrolled out above
    EXPECT_GE(lines.stops.back().at.y, messageBox.y);                       // the caret's line inside
    input.key(SDLK_HOME, KMOD_LCTRL);
    input.frame();
    EXPECT_LT(layout(message).stops.front().at.y, messageBox.y + messageBox.height);

    // Composing Japanese: shown at the caret, part of the text only once committed; the
    // committed text draws in a font that has it, and a selection is drawn under it.
    InputField& name = field("Name");
    input.click(SyntheticInput::centre(scene, "Canvas/Form/Name"));
    input.compose("\xE3\x81\xAB\xE3\x81\xBB");
    EXPECT_EQ(name.composition, "\xE3\x81\xAB\xE3\x81\xBB");
    EXPECT_EQ(name.text, "");
    input.type("\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(name.composition, "");
    EXPECT_EQ(name.text, "\xE6\x97\xA5\xE6\x9C\xAC");
    input.frame();
    const FieldLayout& cjk = layout(name);
    ASSERT_EQ(cjk.stops.size(), 3u);
    const float em = static_cast<float>(scene.find("Canvas/Form/Name")->get<Text>()->fontSize);
    EXPECT_NEAR(cjk.stops[2].at.x - cjk.stops[0].at.x, 2 * em, em / 8);  // two full-width characters

    const Vec2 inLine{(cjk.stops[0].at.x + cjk.stops[1].at.x) / 2, cjk.stops[0].at.y + cjk.lineHeight - 2};
    auto pixel = [&] {
        const Pixels p = window->readPixels();
        const auto at = (static_cast<std::size_t>(p.height - 1 - static_cast<int>(inLine.y)) * p.width +
                         static_cast<std::size_t>(inLine.x)) *
                        4;
        return std::array<int, 3>{p.rgba[at], p.rgba[at + 1], p.rgba[at + 2]};
    };
    const auto unselected = pixel();
    input.key(SDLK_a, KMOD_LCTRL);
    input.frame();
    const auto selected = pixel();
    EXPECT_NE(selected, unselected);
    EXPECT_GT(selected[2], selected[0]);  // the selection's blue
}

// A key presses the drawn button that names it, but not while a field is being typed in,
// where the key is the field's; Escape then ends the typing first, and at the top it quits.
TEST_F(WindowDriving, AKeyPressesTheDrawnButtonWithThatKeyUnlessAFieldTakesItAndEscapeQuits) {
    Scene& scene = show("Demo");
    Probe& probe = *scene.find("Probe")->get<Probe>();
    scene.find("Canvas/Strip/Content/Btn Plain")->get<Button>()->key = "7";
    input.key(SDLK_6);
    EXPECT_EQ(probe.clicks, 0);
    input.key(SDLK_7);
    EXPECT_EQ(probe.clicks, 1);

    input.click(SyntheticInput::centre(scene, "Canvas/Form/Name"));
    input.key(SDLK_7);
    EXPECT_EQ(probe.clicks, 1);
    input.key(SDLK_ESCAPE);  // the field lets go
    input.frame();
    input.key(SDLK_7);
    EXPECT_EQ(probe.clicks, 2);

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

namespace {

// A shown window on the demo scene, driven frame by frame as runWindow does.
struct WindowIdle : ::testing::Test {
    Engine engine;
    SceneFiles files;
    std::unique_ptr<Window> window = open();
    Scene& scene = files.load(engine, "Demo");

    static std::unique_ptr<Window> open() {
        WindowOptions options;
        options.renderer.dataDir = kGfxDir;
        return Window::open(options);
    }
};

}  // namespace

// A still scene is not drawn again: the window draws for input, for what the engine did
// (a sequence's step, a component saying it moved), for a moment after the last change,
// and never while hidden.
TEST_F(WindowIdle, DrawsOnlyWhenSomethingChanged) {
    auto frame = [&](double seconds = 1.0 / 60) {
        engine.step(seconds);
        const bool wanted = window->wantsDrawing(engine);
        if (wanted) window->draw(engine);
        return wanted;
    };
    auto settle = [&] {
        for (int i = 0; i < 8; ++i) frame(0.1);  // past the moment after a change
    };
    EXPECT_TRUE(frame());
    settle();
    EXPECT_FALSE(frame());

    engine.markActive();
    EXPECT_TRUE(frame());
    settle();
    EXPECT_FALSE(frame());

    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    window->handle(motion, engine);
    EXPECT_TRUE(frame());
    settle();

    struct Waiter : Component {
        Sequence later() {
            co_await nextFrame();
            co_await nextFrame();
        }
    };
    auto& waiter = scene.roots()[0]->addComponent<Waiter>();
    waiter.startSequence(waiter.later(), "later");
    EXPECT_EQ(engine.secondsUntilDue(), 0);
    EXPECT_TRUE(frame());
    settle();
    EXPECT_FALSE(frame());
    EXPECT_GT(engine.secondsUntilDue(), 100);

    // Work under way with nobody waiting (a picture decoding) keeps frames coming; a
    // picture on show that awaits its pixels keeps them drawn until it has them.
    bool decoding = true;
    engine.addWorkUnderWay([&decoding] { return decoding; });
    EXPECT_DOUBLE_EQ(engine.secondsUntilDue(), 1.0 / 60);
    auto late = Texture::awaitingPixels("late.jpg");
    scene.find("Canvas/Strip/Content/Btn Plain")->get<RawImage>()->texture = late;
    engine.markActive();
    settle();
    EXPECT_TRUE(frame());
    late->deliver(solid(8, 8, {200, 0, 0, 255}), {});
    decoding = false;
    EXPECT_TRUE(frame());
    settle();
    EXPECT_FALSE(frame());
    EXPECT_GT(engine.secondsUntilDue(), 100);

    SDL_HideWindow(window->context().window());
    engine.markActive();
    EXPECT_FALSE(frame());
}

// A download that finishes on the web client's thread wakes the window from its sleep
// between frames, and is no input: the frame it wakes for is drawn only when the engine
// did something.
TEST_F(WindowIdle, AWakeFromAnotherThreadEndsTheSleepAndIsNoInput) {
    for (int i = 0; i < 10; ++i) {
        window->pumpEvents(engine);  // the window's own first events
        engine.step(0.1);
        if (window->wantsDrawing(engine)) window->draw(engine);
    }
    ASSERT_FALSE(window->wantsDrawing(engine));

    std::thread([] { Window::wake(); }).join();
    const auto start = std::chrono::steady_clock::now();
    window->waitForEvents(1.0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
    EXPECT_TRUE(window->pumpEvents(engine));
    engine.step(0.1);
    EXPECT_FALSE(window->wantsDrawing(engine));
}
