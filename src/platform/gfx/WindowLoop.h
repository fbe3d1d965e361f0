#pragma once
// The window's run loop on the real-time clock: input, a step of the engine by the time
// that passed, and a draw only when something changed; between frames with nothing to
// show it sleeps until input, a waiting sequence's time or the caret's next blink.
#include <functional>
#include <string>

namespace velmora {

class Engine;
class PictureBudget;
class Window;

struct WindowLoopOptions {
    // When set: one line per frame with its duration and where it went (FrameRecord).
    std::string frameStatsFile;
    // The decoded pictures' budget whose use each line of the record shows.
    const PictureBudget* pictures = nullptr;
    // When set, runs ahead of each frame (live reload); an idle window runs it at least
    // once a second.
    std::function<void()> eachFrame;
};

// Runs the window until the visitor quits; returns the exit code.
int runWindow(Engine& engine, Window& window, const WindowLoopOptions& options = {});

}  // namespace velmora
