#pragma once
// The engine's log: plain lines without levels, delivered to the sinks the host chose
// (the runner's transcript, the window's stderr, a test's recorder).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Error.h"

namespace velmora {

class Log {
public:
    using Sink = std::function<void(std::string_view line)>;

    void addSink(Sink sink) { sinks_.push_back(std::move(sink)); }
    // A line may quote outside data: its control characters are escaped, so it stays one
    // line and a terminal showing it obeys none of them.
    void write(std::string_view line) const {
        const std::string shown = printable(line);
        for (const auto& sink : sinks_) sink(shown);
    }

private:
    std::vector<Sink> sinks_;
};

}  // namespace velmora
