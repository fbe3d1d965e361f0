#include "platform/gfx/Window.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/SceneManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Widgets.h"

namespace velmora {

Window::Window(WindowOptions options) : options_(std::move(options)) {}

Window::~Window() {
    renderer_.reset();  // GL objects go while the context is still there
    context_.reset();
}

std::unique_ptr<Window> Window::open(WindowOptions options) {
    std::unique_ptr<Window> window(new Window(std::move(options)));
    window->context_ = GlContext::open(window->options_.context);
    window->renderer_ = std::make_unique<SceneRenderer>(window->options_.renderer);
    return window;
}

Vec2 Window::toFramebuffer(int x, int y) const {
    int w = 0, h = 0;
    SDL_GetWindowSize(context_->window(), &w, &h);
    return renderer_->fromWindow({static_cast<float>(x), static_cast<float>(y)}, w, h);
}

std::vector<const ImageTarget*> Window::targets(Engine& engine) const {
    std::vector<const ImageTarget*> list;
    if (!engine.scenes().hasScene()) return list;
    engine.scenes().current().forEachObject([&](SceneObject& o) {
        const ImageTarget* t = o.get<ImageTarget>();
        if (t == nullptr) return;
        const bool known =
            std::any_of(list.begin(), list.end(), [&](auto* k) { return k->targetName == t->targetName; });
        if (!known) list.push_back(t);
    });
    return list;
}

bool Window::handTracking(Engine& engine) const {
    if (!options_.reportTracking) return false;
    if (options_.cameraImage && options_.cameraImage() != nullptr) return false;
    return !targets(engine).empty();
}

void Window::toggleTarget(Engine& engine, std::size_t index) {
    const auto list = targets(engine);
    if (index >= list.size()) return;
    const ImageTarget& t = *list[index];
    engine.guard("tracking by hand", [&] {
        if (targetFound(t.status())) {
            options_.reportTracking(t.targetName, TrackingStatus::NoPose, TargetPose{});
        } else {
            options_.reportTracking(t.targetName, TrackingStatus::Tracked, facingPose(t.width, options_.renderer));
        }
    });
}

void Window::handle(const SDL_Event& event, Engine& engine) {
    if (engine.scenes().loadCount() != knownLoad_) {
        knownLoad_ = engine.scenes().loadCount();
        input_.reset();
        regionsFresh_ = false;
    }
    static const std::vector<HitRegion> none;
    const std::vector<HitRegion>& regions = regionsFresh_ ? renderer_->hitRegions() : none;
    switch (event.type) {
        case SDL_QUIT:
            quit_ = true;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit_ = true;
            break;
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.button == SDL_BUTTON_LEFT)
                input_.pointerDown(toFramebuffer(event.button.x, event.button.y), regions);
            break;
        case SDL_MOUSEMOTION:
            input_.pointerMove(toFramebuffer(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT) {
                const auto row = input_.pointerUp(toFramebuffer(event.button.x, event.button.y), regions, engine);
                if (row) toggleTarget(engine, static_cast<std::size_t>(*row));
            }
            break;
        case SDL_TEXTINPUT:
            input_.type(event.text.text);
            break;
        case SDL_KEYDOWN: {
            const SDL_Keycode key = event.key.keysym.sym;
            const bool ctrl = (event.key.keysym.mod & KMOD_CTRL) != 0;
            const bool shift = (event.key.keysym.mod & KMOD_SHIFT) != 0;
            if (key == SDLK_ESCAPE || key == SDLK_AC_BACK) {
                goBack(engine);
            } else if (key == SDLK_TAB) {
                input_.focusNext(regions);
            } else if (key == SDLK_BACKSPACE) {
                input_.backspace();
            } else if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && input_.focused() &&
                       input_.focused()->multiline) {
                input_.type("\n");
            } else if ((key == SDLK_v && ctrl) || (key == SDLK_INSERT && shift)) {
                if (char* clip = SDL_GetClipboardText()) {
                    input_.type(clip);
                    SDL_free(clip);
                }
            } else if (key >= SDLK_1 && key <= SDLK_9 && input_.focused() == nullptr && handTracking(engine)) {
                toggleTarget(engine, static_cast<std::size_t>(key - SDLK_1));
            }
            break;
        }
        default:
            break;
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
        quit_ = true;
        return;
    }
    back->press();
    engine.settle();
}

bool Window::pumpEvents(Engine& engine) {
    SDL_Event event;
    while (!quit_ && SDL_PollEvent(&event)) handle(event, engine);
    return !quit_;
}

void Window::draw(Engine& engine) {
    if (engine.scenes().loadCount() != knownLoad_) {
        knownLoad_ = engine.scenes().loadCount();
        input_.reset();
    }
    if (options_.cameraImage) renderer_->setCameraImage(options_.cameraImage());
    if (engine.scenes().hasScene()) {
        DrawState state;
        state.pressed = input_.pressed();
        state.focused = input_.focused();
        state.caretVisible = std::fmod(engine.time(), 1.0) < 0.5;
        if (handTracking(engine)) {
            for (const ImageTarget* t : targets(engine)) {
                state.targetList.push_back({t->targetName, targetFound(t->status())});
            }
        }
        renderer_->draw(engine.scenes().current(), state);
        regionsFresh_ = true;
    }
    const auto [w, h] = context_->drawableSize();
    renderer_->present(w, h);
    context_->swap();
}

int runWindow(Engine& engine, Window& window) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (window.pumpEvents(engine)) {
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - last).count();
        last = now;
        // A long stall (a blocking mail send) counts as one ordinary frame, not a jump.
        engine.step(std::clamp(seconds, 0.0, 0.1));
        window.draw(engine);
    }
    return 0;
}

}  // namespace velmora
