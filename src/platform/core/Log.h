#pragma once
// The engine's log: plain lines without levels, delivered to the sinks the host chose
// (the runner's transcript, the window's stderr, a test's recorder).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Log {
public:
    using Sink = std::function<void(std::string_view line)>;

    void addSink(Sink sink) { sinks_.push_back(std::move(sink)); }
    void write(std::string_view line) const {
        for (const auto& sink : sinks_) sink(line);
    }

private:
    std::vector<Sink> sinks_;
};

}  // namespace velmora
