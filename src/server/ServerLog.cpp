/*
 * Holds back repeated lines by keeping each written line in a map with its time and a count.
 * write() first retires entries whose minute is over, then counts or emits the new line; flush()
 * reports the counts left. Both call the sink under the mutex, so a sink must not log here itself.
 */
#include "server/ServerLog.h"

#include "server/AccessLog.h"

namespace velmora {

ServerLog::ServerLog(std::function<void(const std::string&)> sink, std::function<Clock::time_point()> now)
    : sink_(std::move(sink)), now_(std::move(now)) {}

void ServerLog::emit(const std::string& line) { sink_(utcTimestamp() + " velmora-server: " + line); }

void ServerLog::sayRepeats(const std::string& line, const Seen& seen) {
    if (seen.repeats == 0) return;
    emit(line + " (" + std::to_string(seen.repeats) + (seen.repeats == 1 ? " time" : " times") +
         " more in the minute before)");
}

void ServerLog::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    const auto now = now_();
    // Expiry runs before the lookup, so a line whose minute is over is written afresh. Written at
    // 0 s, repeated at 10 s and 20 s, it is reported as "2 times more" by the first write from 60
    // s on.
    for (auto it = recent_.begin(); it != recent_.end();) {
        if (now - it->second.since < kWindow) {
            ++it;
            continue;
        }
        sayRepeats(it->first, it->second);
        it = recent_.erase(it);
    }
    if (const auto seen = recent_.find(line); seen != recent_.end()) {
        ++seen->second.repeats;
        return;
    }
    recent_.emplace(std::string(line), Seen{now, 0});
    emit(std::string(line));
}

void ServerLog::flush() {
    std::lock_guard lock(mutex_);
    for (const auto& [line, seen] : recent_) sayRepeats(line, seen);
    recent_.clear();
}

}  // namespace velmora
