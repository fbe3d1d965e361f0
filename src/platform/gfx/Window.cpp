/*
 * Turns SDL events into pointer, wheel, text and key actions on the engine's current scene, and
 * draws that scene into the window. Pointer events are matched against the hit regions and caret
 * places recorded by the last draw, so nothing can be hit before a scene has been drawn. Both
 * handling an event and drawing compare the scene load count with the last one seen, and reset the
 * input state when it moved. Each draw also notes the counters and caret state it was made from,
 * which later decide whether another frame is wanted.
 */
#include "platform/gfx/Window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/KeyCommands.h"
#include "platform/ui/Button.h"
#include "platform/ui/Widgets.h"

namespace velmora {

Window::Window(WindowOptions options) : options_(std::move(options)) {}

Window::~Window() {
    renderer_.reset();  // GL objects go while the context is still there
    context_.reset();
}

// The context must open before the renderer is made, since GL objects need a current context. If
// either step throws, the half-built window is destroyed, and resetting an empty pointer there
// does nothing.
std::unique_ptr<Window> Window::open(WindowOptions options) {
    std::unique_ptr<Window> window(new Window(std::move(options)));
    window->context_ = GlContext::open(window->options_.context);
    window->renderer_ = std::make_unique<SceneRenderer>(window->options_.renderer);
    return window;
}

// SDL reports the pointer in window units, which can differ from drawable pixels. The size is
// asked for on each call, so a resize needs no bookkeeping.
Vec2 Window::toFramebuffer(int x, int y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(context_->window(), &w, &h);
    return renderer_->fromWindow({static_cast<float>(x), static_cast<float>(y)}, w, h);
}

void Window::pressButtonWithKey(char key, Engine& engine, const Drawn& drawn) {
    for (const HitRegion& region : drawn.regions) {
        Button* button = region.kind == HitRegion::Kind::Button ? region.target->get<Button>() : nullptr;
        // Only a key of exactly one character can match. The first drawn region that matches ends
        // the search, even when the press is refused.
        if (button == nullptr || button->key.size() != 1 || button->key[0] != key) continue;
        if (button->press()) engine.settle();
        return;
    }
}

void Window::handle(const SDL_Event& event, Engine& engine) {
    if (event.type == SDL_USEREVENT) return;  // wake(): nothing to show for it
    ++events_;
    // A load replaces the objects that focus and regions refer to. If one click loads a new scene,
    // a second click pumped in the same batch finds empty lists here instead of the old page's
    // buttons.
    if (engine.scenes().loadCount() != knownLoad_) {
        knownLoad_ = engine.scenes().loadCount();
        input_.reset();
        regionsFresh_ = false;
    }
    static const std::vector<HitRegion> noRegions;
    static const FieldLayouts noFields;
    const Drawn drawn{regionsFresh_ ? renderer_->hitRegions() : noRegions,
                      regionsFresh_ ? renderer_->fieldLayouts() : noFields};
    switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT) {
                // The button event carries no modifier keys, so Shift is read from the keyboard
                // state.
                const bool shift = (SDL_GetModState() & KMOD_SHIFT) != 0;
                input_.pointerDown(toFramebuffer(event.button.x, event.button.y), drawn, shift);
            }
            break;
        case SDL_MOUSEMOTION:
            input_.pointerMove(toFramebuffer(event.motion.x, event.motion.y), drawn);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                input_.pointerUp(toFramebuffer(event.button.x, event.button.y), drawn, engine);
            }
            break;
        case SDL_MOUSEWHEEL: {
            int x = 0, y = 0;
            SDL_GetMouseState(&x, &y);
            // The precise value keeps fractions of a notch; when it is zero the whole-number count
            // is used. A flipped wheel reports the opposite sign, so 1 becomes -1.
            const float notches = event.wheel.preciseY != 0 ? event.wheel.preciseY : static_cast<float>(event.wheel.y);
            input_.wheel(toFramebuffer(x, y), event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -notches : notches,
                         drawn);
            break;
        }
        case SDL_TEXTINPUT:
            input_.type(event.text.text);
            break;
        case SDL_TEXTEDITING:
            input_.compose(event.edit.text);
            break;
        case SDL_KEYDOWN:
            handleKey(event.key.keysym, engine, drawn);
            break;
        default:
            break;
    }
}

void Window::handleKey(const SDL_Keysym& keysym, Engine& engine, const Drawn& drawn) {
    const std::optional<KeyCommand> command = keyCommand(keysym);
    if (!command) return;
    auto toClipboard = [](const std::string& text) {
        // Copying with nothing selected leaves the clipboard as it was.
        if (!text.empty()) SDL_SetClipboardText(text.c_str());
    };
    switch (command->kind) {
        case KeyCommand::Kind::Back:
            return goBack(engine);
        case KeyCommand::Kind::NextField:
            return input_.focusNext(drawn.regions);
        case KeyCommand::Kind::Edit:
            return input_.edit(command->edit, command->extend, command->byWord, drawn);
        case KeyCommand::Kind::NewLine:
            if (input_.focused() && input_.focused()->multiline) input_.type("\n");
            return;
        case KeyCommand::Kind::Copy:
            return toClipboard(input_.copy());
        case KeyCommand::Kind::Cut:
            return toClipboard(input_.cut());
        case KeyCommand::Kind::Paste:
            if (char* clip = SDL_GetClipboardText()) {
                input_.type(clip);
                // SDL hands over ownership of the clipboard text, so it is freed once typed.
                SDL_free(clip);
            }
            return;
        case KeyCommand::Kind::ButtonKey:
            // While a field has the focus, the character belongs to its text and must not also
            // press a button.
            if (input_.focused() == nullptr) pressButtonWithKey(command->key, engine, drawn);
            return;
    }
}

void Window::goBack(Engine& engine) {
    // As on a phone, Back first puts the keyboard away.
    if (input_.focused() != nullptr) {
        input_.unfocus();
        return;
    }
    Button* back = engine.scenes().hasScene() ? backButton(engine.scenes().current()) : nullptr;
    if (back == nullptr) {
        if (options_.backAtTop) {
            options_.backAtTop();
        } else {
            quit_ = true;
        }
        return;
    }
    back->press();
    engine.settle();
}

// An input method shows its candidates next to the caret of the field being typed in.
void Window::placeCompositionWindow() const {
    const auto& fields = renderer_->fieldLayouts();
    const auto it = input_.focused() ? fields.find(input_.focused()) : fields.end();
    if (it == fields.end() || it->second.stops.empty()) return;
    const FieldLayout& layout = it->second;
    // Takes the first stop at or after the caret, else the last one. With stops at 0, 1 and 3, a
    // caret at 2 gives the stop at 3, and a caret at 5 gives 3 too.
    const auto caret = std::find_if(layout.stops.begin(), layout.stops.end(),
                                    [&](const CaretStop& s) { return s.offset >= input_.focused()->caret; });
    const CaretStop& at = caret == layout.stops.end() ? layout.stops.back() : *caret;
    int w = 0, h = 0;
    SDL_GetWindowSize(context_->window(), &w, &h);
    const Vec2 top = renderer_->toWindow({at.at.x, at.at.y + layout.lineHeight}, w, h);
    const Vec2 foot = renderer_->toWindow(at.at, w, h);
    // Framebuffer y grows upwards and window y downwards, so the line's top has the smaller window
    // y. The height is kept to at least 1 after rounding.
    SDL_Rect rect{static_cast<int>(top.x), static_cast<int>(top.y), 2, std::max(1, static_cast<int>(foot.y - top.y))};
    SDL_SetTextInputRect(&rect);
}

void Window::followTextEntry() {
    if (!options_.textEntry) return;
    std::optional<TextEntry> now;
    const InputField* field = input_.focused();
    const auto& regions = renderer_->hitRegions();
    // With no focus nothing matches, so a region found below also means that field is not null.
    const auto region = std::find_if(regions.begin(), regions.end(), [&](const HitRegion& r) {
        return field != nullptr && r.kind == HitRegion::Kind::InputField && r.target == &field->object();
    });
    if (region != regions.end()) {
        int w = 0, h = 0;
        SDL_GetWindowSize(context_->window(), &w, &h);
        // Starts inside out, so the first corner sets both ends. Corners from x 200 to 600 in a
        // window 800 wide give left 0.25 and width 0.5.
        Vec2 low{1e9f, 1e9f}, high{-1e9f, -1e9f};
        for (const Vec2& corner : region->corners) {
            const Vec2 at = renderer_->toWindow(corner, w, h);
            low = {std::min(low.x, at.x), std::min(low.y, at.y)};
            high = {std::max(high.x, at.x), std::max(high.y, at.y)};
        }
        const auto fw = static_cast<float>(std::max(w, 1)), fh = static_cast<float>(std::max(h, 1));
        now = TextEntry{low.x / fw,       low.y / fh,     (high.x - low.x) / fw, (high.y - low.y) / fh,
                        field->multiline, field->keyboard};
    }
    // Runs after each drawn scene, but the host hears only of differences. The pointer it gets is
    // to a local value, good only during the call.
    if (now == textEntry_) return;
    textEntry_ = now;
    options_.textEntry(now ? &*now : nullptr);
}

// Once quitting is asked for, the events still queued are left unhandled.
bool Window::pumpEvents(Engine& engine) {
    SDL_Event event;
    while (!quit_ && SDL_PollEvent(&event)) handle(event, engine);
    return !quit_;
}

void Window::draw(Engine& engine) {
    // An engine step can load a scene with no event to notice it, so the check is repeated before
    // pressed and focused are read.
    if (engine.scenes().loadCount() != knownLoad_) {
        knownLoad_ = engine.scenes().loadCount();
        input_.reset();
    }
    if (options_.cameraImage) renderer_->setCameraImage(options_.cameraImage());
    if (engine.scenes().hasScene()) {
        DrawState state;
        state.pressed = input_.pressed();
        state.focused = input_.focused();
        state.caretVisible = caretShown(engine);
        renderer_->draw(engine.scenes().current(), state);
        regionsFresh_ = true;
        // These two read the layouts and regions that the draw above has just recorded, so they
        // must follow it.
        placeCompositionWindow();
        followTextEntry();
    }
    const auto [w, h] = context_->drawableSize();
    renderer_->present(w, h);
    context_->swap();
    // The caret is left out on purpose: a blink redraws one frame but does not restart the
    // settling time.
    const bool changed =
        events_ != drawnEvents_ || engine.activity() != drawnActivity_ || engine.scenes().loadCount() != drawnLoad_;
    if (changed) changedAt_ = engine.time();
    drawnEvents_ = events_;
    drawnActivity_ = engine.activity();
    drawnLoad_ = engine.scenes().loadCount();
    drawnCaret_ = caretShown(engine);
}

bool Window::caretShown(const Engine& engine) const {
    return input_.focused() != nullptr && std::fmod(engine.time(), 1.0) < 0.5;
}

double Window::secondsUntilCaretBlinks(const Engine& engine) const {
    // With no focus there is no blink to wait for, so the answer is a very long time. Otherwise,
    // at time 3.2 the caret is shown and 0.3 seconds remain until it hides at 3.5.
    if (input_.focused() == nullptr) return 1e9;
    return 0.5 - std::fmod(engine.time(), 0.5);
}

bool Window::shown() const {
    return (SDL_GetWindowFlags(context_->window()) & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_HIDDEN)) == 0;
}

bool Window::wantsDrawing(Engine& engine) const {
    // What a per-frame step moves without saying so settles within this.
    constexpr double kSettleSeconds = 0.5;
    if (!shown()) return false;
    // The noted counters start at their largest value, so the first frame is wanted without any
    // event. After a change drawn at time 10, frames go on being wanted until 10.5.
    return events_ != drawnEvents_ || engine.activity() != drawnActivity_ ||
           engine.scenes().loadCount() != drawnLoad_ || caretShown(engine) != drawnCaret_ ||
           engine.time() - changedAt_ < kSettleSeconds || renderer_->picturesWaiting();
}

void Window::waitForEvents(double seconds) const {
    // Capped at one second, so even the no-caret answer of 1e9 wakes regularly. Less than a
    // millisecond truncates to 0 and does not wait.
    const int ms = static_cast<int>(std::clamp(seconds * 1000.0, 0.0, 1000.0));
    // Given no event to fill, SDL leaves the one that arrived in the queue for pumpEvents.
    if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
}

void Window::wake() {
    SDL_Event event{};
    event.type = SDL_USEREVENT;
    SDL_PushEvent(&event);  // before the window opens SDL's queue takes nothing: no wait to end
}

}  // namespace velmora
