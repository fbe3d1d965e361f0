#pragma once
// The app in a window: the scene drawn at its design size and scaled into the window,
// driven by mouse, touch and keyboard.
//   Mouse or touch    press buttons, drag scroll views, focus input fields; the wheel
//                     scrolls the page under the pointer.
//   Typing            edits the focused input field: text (an input method's composition
//                     shows at the caret), arrows, Home/End (Ctrl: of the whole text),
//                     Shift to select, Ctrl+A, Backspace/Delete, Ctrl+C/X/V and
//                     Ctrl/Shift+Insert, Shift+Delete, Enter (a new line in a multi-line
//                     field); Tab moves to the next field.
//   Escape            Back: ends the typing in a field, else presses the page's Back or
//                     Close (Button::back); at the top of the app it quits (or does
//                     WindowOptions::backAtTop).
//   Closing           quits.
//   A character key   presses the drawn button with that key (Button::key), unless a
//                     field is being typed in.
//
// Wiring in a host:
//   auto window = Window::open(options);        // throws Error: one line, exit non-zero
//   while (window->pumpEvents(engine)) {        // input, then settle
//       engine.step(seconds);
//       window->draw(engine);                   // the current scene, presented
//   }
// or simply `runWindow(engine, *window)` (WindowLoop.h), which does that on the real-time
// clock, drawing only when something changed.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/core/Texture.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/ui/UiInput.h"

union SDL_Event;
struct SDL_Keysym;

namespace velmora {

class Engine;

// The input field being typed in, for a keyboard of the host's own (a phone's, in a page):
// its rectangle as fractions of the window from its top left, and what it takes.
struct TextEntry {
    float left = 0, top = 0, width = 0, height = 0;
    bool multiline = false;
    std::string keyboard;  // InputField::keyboard
    bool operator==(const TextEntry&) const = default;
};

struct WindowOptions {
    ContextOptions context;
    RendererOptions renderer;
    // The newest camera picture, asked for each frame; unset or null: there is no camera.
    std::function<TexturePtr()> cameraImage;
    // Told when typing in a field begins, moves to another place, or ends (null).
    std::function<void(const TextEntry*)> textEntry;
    // What Back does at the top of the app in place of quitting: a page cannot quit, it
    // goes back to where the visitor came from, and goes on handling input until it is gone.
    std::function<void()> backAtTop;
};

class Window {
public:
    static std::unique_ptr<Window> open(WindowOptions options);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Handles the pending events; false once the visitor has asked to quit.
    bool pumpEvents(Engine& engine);
    // Handles one event (tests feed synthetic ones this way, or push them to SDL's queue).
    void handle(const SDL_Event& event, Engine& engine);
    // Draws the engine's current scene and shows it.
    void draw(Engine& engine);
    // Whether a frame drawn now would differ from the last one shown: input or a window
    // event came, the engine did something (Engine::activity), the caret blinked, or the
    // last change is less than a moment old (a glide no one reports), or the last frame
    // left out a picture still being made. Never while the window is minimised or hidden.
    [[nodiscard]] bool wantsDrawing(Engine& engine) const;
    [[nodiscard]] double secondsUntilCaretBlinks(const Engine& engine) const;
    // Sleeps until an event comes, wake() is called or `seconds` have passed.
    void waitForEvents(double seconds) const;
    // Safe from any thread: ends the wait for events at once, so that work finished on a
    // thread of its own (a download) goes on in the next frame rather than a frame's
    // sleep later. Counts as no input.
    static void wake();
    [[nodiscard]] Pixels readPixels() const { return renderer_->readPixels(); }

    [[nodiscard]] SceneRenderer& renderer() { return *renderer_; }
    [[nodiscard]] GlContext& context() { return *context_; }
    [[nodiscard]] const UiInput& input() const { return input_; }

private:
    explicit Window(WindowOptions options);
    [[nodiscard]] Vec2 toFramebuffer(int x, int y) const;
    void handleKey(const SDL_Keysym& keysym, Engine& engine, const Drawn& drawn);
    void goBack(Engine& engine);
    void placeCompositionWindow() const;
    void followTextEntry();
    void pressButtonWithKey(char key, Engine& engine, const Drawn& drawn);

    WindowOptions options_;
    std::unique_ptr<GlContext> context_;
    std::unique_ptr<SceneRenderer> renderer_;
    UiInput input_;
    [[nodiscard]] bool caretShown(const Engine& engine) const;
    [[nodiscard]] bool shown() const;

    std::uint64_t knownLoad_ = 0;
    bool regionsFresh_ = false;  // the hit regions belong to the scene on screen
    bool quit_ = false;
    std::uint64_t events_ = 0;  // input and window events handled
    // What the frame on screen was drawn from.
    std::uint64_t drawnEvents_ = ~0ull, drawnActivity_ = ~0ull, drawnLoad_ = ~0ull;
    bool drawnCaret_ = false;
    std::optional<TextEntry> textEntry_;  // as last told to WindowOptions::textEntry
    double changedAt_ = 0;                // engine time of the last frame drawn for a change
};

}  // namespace velmora
