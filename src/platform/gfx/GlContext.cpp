/*
 * Brings up SDL's video subsystem, a window and a GL context in that order, as each needs the one
 * before, and takes them down in reverse. open() does the work and throws at the first of these
 * steps that fails; headless() takes the same path with a small hidden window. The destructor
 * accepts a half-built object, which lets open() throw part way.
 */
#include "platform/gfx/GlContext.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>

#include "platform/core/Error.h"

namespace velmora {

std::string chooseVideoDriver(const char* sdlVideoDriver, const char* display, const char* waylandDisplay) {
    // A variable set to the empty string counts as not set.
    auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
    if (set(sdlVideoDriver)) return sdlVideoDriver;
    if (set(display) || set(waylandDisplay)) return "";
    return "offscreen";
}

std::unique_ptr<GlContext> GlContext::open(const ContextOptions& options) {
    // A hidden context never needs the display.
    const std::string wanted =
        options.visible
            ? chooseVideoDriver(std::getenv("SDL_VIDEODRIVER"), std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))
            : chooseVideoDriver(std::getenv("SDL_VIDEODRIVER"), nullptr, nullptr);
    if (wanted.empty()) {
        // An earlier open() may have left a driver name in the hint, so it is cleared to give SDL
        // its own choice back.
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    } else {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, wanted.c_str());
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        throw Error("cannot start the video driver " + (wanted.empty() ? std::string("of the display") : wanted) +
                    ": " + SDL_GetError());
    }
    // From here on a throw runs the destructor, which closes what exists and balances
    // SDL_InitSubSystem.
    std::unique_ptr<GlContext> gl(new GlContext());
    gl->driver_ = SDL_GetCurrentVideoDriver();
    // SDL reads these attributes when it makes the window and the context, so they are set before
    // both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    // Mesa lists 10-bit configs first; the scene is drawn into its own RGBA8 framebuffer
    // anyway, so the window only needs plain 8-bit colour and no depth.
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE |
                         (options.visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    int width = options.width, height = options.height;
    if (SDL_Rect usable; options.visible && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.h > 0) {
        // The smaller ratio wins and 1.0 forbids growing. For 540 x 960 on a usable 1366 x 768,
        // the height gives 0.92 * 768 / 960 = 0.736, so the window becomes 397 x 706.
        const double fit = std::min({1.0, 0.92 * usable.w / width, 0.92 * usable.h / height});
        width = static_cast<int>(width * fit);
        height = static_cast<int>(height * fit);
    }
    gl->window_ =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (gl->window_ == nullptr) {
        throw Error("cannot open a window with the " + gl->driver_ + " video driver: " + SDL_GetError());
    }
    gl->context_ = SDL_GL_CreateContext(gl->window_);
    if (gl->context_ == nullptr) {
        throw Error("cannot make an OpenGL ES 3.0 context with the " + gl->driver_ +
                    " video driver: " + SDL_GetError());
    }
    // A visible window's swap waits for the display's refresh; a hidden one has nothing to wait
    // for.
    SDL_GL_SetSwapInterval(options.visible ? 1 : 0);
    return gl;
}

std::unique_ptr<GlContext> GlContext::headless() {
    ContextOptions options;
    options.width = 64;
    options.height = 64;
    options.visible = false;
    return open(options);
}

GlContext::~GlContext() {
    if (context_ != nullptr) SDL_GL_DeleteContext(context_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::pair<int, int> GlContext::drawableSize() const {
    int w = 0, h = 0;
    // On a high-density display this can be larger than the window size SDL reports.
    SDL_GL_GetDrawableSize(window_, &w, &h);
    return {w, h};
}

void GlContext::swap() { SDL_GL_SwapWindow(window_); }

}  // namespace velmora
