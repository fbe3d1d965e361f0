/*
 * Writes the timings as CSV: the constructor opens the file and writes the heading, and add()
 * appends rows whose columns must keep the heading's order.
 */
#include "platform/gfx/FrameRecord.h"

#include <cstdio>

#include "platform/core/Error.h"

namespace velmora {

FrameRecord::FrameRecord(const std::string& path) {
    if (path.empty()) return;
    out_.open(path);
    if (!out_) throw Error("cannot write the frame record " + path);
    out_ << "frame,total_ms,feed_ms,startups_ms,frame_steps_ms,sequences_ms,async_ms,draw_ms,drawn,pictures_mb\n";
}

void FrameRecord::add(std::uint64_t frame, const Engine::StepTimes& t, double draw, bool drawn,
                      std::size_t pictureBytes) {
    // A stream left closed by an empty path turns recording off.
    if (!out_.is_open()) return;
    // The total is the sum of the parts, not a measurement of its own. Times are in seconds until
    // printed: 0.0167 becomes 16.700.
    const double total = t.feed + t.startups + t.frameSteps + t.sequences + t.async + draw;
    char line[256];
    std::snprintf(line, sizeof line, "%llu,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%.3f,%d,%.1f\n",
                  static_cast<unsigned long long>(frame), total * 1e3, t.feed * 1e3, t.startups * 1e3,
                  t.frameSteps * 1e3, t.sequences * 1e3, t.async * 1e3, draw * 1e3, drawn ? 1 : 0,
                  static_cast<double>(pictureBytes) / (1 << 20));
    out_ << line;
}

}  // namespace velmora
