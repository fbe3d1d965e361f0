#include "platform/gfx/WindowLoop.h"

#include <algorithm>
#include <chrono>

#include "platform/core/Engine.h"
#include "platform/core/PictureBudget.h"
#include "platform/gfx/FrameRecord.h"
#include "platform/gfx/Window.h"

namespace velmora {

int runWindow(Engine& engine, Window& window, const WindowLoopOptions& options) {
    using Clock = std::chrono::steady_clock;
    FrameRecord record(options.frameStatsFile);
    auto last = Clock::now();
    double slept = 0;  // what the loop chose to sleep before this frame
    while (window.pumpEvents(engine)) {
        if (options.eachFrame) options.eachFrame();
        const auto now = Clock::now();
        const double seconds = std::chrono::duration<double>(now - last).count();
        last = now;
        // A long stall counts as one ordinary frame, not a jump; a chosen sleep counts whole.
        engine.step(std::clamp(seconds, 0.0, slept + 0.1));
        slept = 0;
        const bool drawing = window.wantsDrawing(engine);
        const auto drawStart = Clock::now();
        if (drawing) window.draw(engine);  // vsync paces a drawn frame
        record.add(engine.frame(), engine.lastStepTimes(),
                   std::chrono::duration<double>(Clock::now() - drawStart).count(), drawing,
                   options.pictures ? options.pictures->inUse() : 0);
        if (!drawing) {
            // Nothing to show: sleep until input, a waiting sequence's time or the caret's
            // next blink, and at most a second.
            slept = std::min({engine.secondsUntilDue(), window.secondsUntilCaretBlinks(engine), 1.0});
            window.waitForEvents(slept);
        }
    }
    return 0;
}

}  // namespace velmora
