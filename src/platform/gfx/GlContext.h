#pragma once
// The SDL window and its OpenGL ES 3.0 context, with GL entry points through libepoxy.
// Without a display SDL's "offscreen" driver gives a context with no window on screen.
#include <memory>
#include <string>

struct SDL_Window;

namespace velmora {

struct ContextOptions {
    std::string title = "Velmora";
    int width = 540;      // window size in screen pixels; a visible window shrinks, keeping
    int height = 960;     // its shape, to fit the display's usable area
    bool visible = true;  // false: hidden, and offscreen unless SDL_VIDEODRIVER says otherwise
};

// The video driver to ask SDL for: SDL_VIDEODRIVER when set, none (SDL's own pick of the
// display) when DISPLAY or WAYLAND_DISPLAY is set, else "offscreen".
std::string chooseVideoDriver(const char* sdlVideoDriver, const char* display, const char* waylandDisplay);

class GlContext {
public:
    // Throws Error with one line saying what could not be made.
    static std::unique_ptr<GlContext> open(const ContextOptions& options);
    // A context for drawing into framebuffers only (tests, screenshots, benchmarks).
    static std::unique_ptr<GlContext> headless();
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    [[nodiscard]] SDL_Window* window() const { return window_; }
    [[nodiscard]] const std::string& driver() const { return driver_; }
    // The window's drawable size in pixels.
    [[nodiscard]] std::pair<int, int> drawableSize() const;
    void swap();

private:
    GlContext() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::string driver_;
};

}  // namespace velmora
