#pragma once
// A visitor's mouse and keyboard as synthetic SDL events, pushed to SDL's queue and handled
// by the window; points are given in canvas units.
#include <SDL.h>

#include <cstring>
#include <string>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/gfx/Window.h"
#include "platform/ui/RectTransform.h"

namespace velmora::testing {

class SyntheticInput {
public:
    SyntheticInput(Window& window, Engine& engine) : window_(window), engine_(engine) {}

    void frame() {
        engine_.step(1.0 / 60);
        window_.draw(engine_);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // A point in canvas units as the window sees it (top-left origin, window pixels).
    [[nodiscard]] SDL_Point at(Vec2 canvas) const {
        int w = 0, h = 0;
        SDL_GetWindowSize(window_.context().window(), &w, &h);
        const float scale = static_cast<float>(w) / 1080.0f;
        return {static_cast<int>(canvas.x * scale), static_cast<int>((1920.0f - canvas.y) * scale)};
    }
    [[nodiscard]] static Vec2 centre(const Scene& scene, const std::string& path) {
        const Rect r = scene.find(path)->get<RectTransform>()->worldRect();
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
    void push(SDL_Event e) {
        SDL_PushEvent(&e);
        window_.pumpEvents(engine_);
    }
    void mouse(Uint32 type, Vec2 canvas) {
        SDL_Event e{};
        e.type = type;
        const SDL_Point p = at(canvas);
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = p.x;
            e.motion.y = p.y;
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = p.x;
            e.button.y = p.y;
        }
        push(e);
    }
    void click(Vec2 canvas) {
        mouse(SDL_MOUSEBUTTONDOWN, canvas);
        mouse(SDL_MOUSEBUTTONUP, canvas);
        frame();
    }
    // Down at `from`, moved by `by` in `steps` frames, released.
    void drag(Vec2 from, Vec2 by, int steps) {
        mouse(SDL_MOUSEBUTTONDOWN, from);
        for (int i = 1; i <= steps; ++i) {
            mouse(SDL_MOUSEMOTION, from + by * (static_cast<float>(i) / static_cast<float>(steps)));
            frame();
        }
        mouse(SDL_MOUSEBUTTONUP, from + by);
    }
    void type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        push(e);
    }
    // An input method's text still being composed.
    void compose(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
        push(e);
    }
    void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        push(e);
    }

private:
    Window& window_;
    Engine& engine_;
};

}  // namespace velmora::testing
