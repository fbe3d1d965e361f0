#pragma once
// The server's own lines (not the access log), each stamped with the UTC time. A line
// already written within the last minute is counted, not written again (an outage repeats
// its failure at every poll); once that minute is over, the next line written says how
// often it came meanwhile. Every thread may write.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace velmora {

class ServerLog {
public:
    using Clock = std::chrono::steady_clock;
    // `sink` takes each finished line; `now` tells the time (tests set their own).
    explicit ServerLog(
        std::function<void(const std::string&)> sink,
        std::function<Clock::time_point()> now = [] { return Clock::now(); });

    void write(std::string_view line);
    // Writes the counts of repeats still held (at the end).
    void flush();

    static constexpr std::chrono::seconds kWindow{60};

private:
    struct Seen {
        Clock::time_point since;
        int repeats = 0;
    };
    void emit(const std::string& line);
    void sayRepeats(const std::string& line, const Seen& seen);

    std::function<void(const std::string&)> sink_;
    std::function<Clock::time_point()> now_;
    std::mutex mutex_;
    std::map<std::string, Seen, std::less<>> recent_;
};

}  // namespace velmora
