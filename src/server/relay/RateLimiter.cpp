#include "server/relay/RateLimiter.h"

namespace velmora {

RateLimiter::Answer RateLimiter::take(const std::string& client, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    forgetIdle(now);
    auto& times = seen_[client];
    while (!times.empty() && times.front() <= now - window_) times.pop_front();
    if (static_cast<int>(times.size()) >= limit_) {
        const auto wait = std::chrono::ceil<std::chrono::seconds>(times.front() + window_ - now);
        return {false, std::max<long>(1, static_cast<long>(wait.count()))};
    }
    times.push_back(now);
    return {true, 0};
}

// Addresses with nothing inside the window are dropped once a window, so the table does
// not grow with every address ever seen.
void RateLimiter::forgetIdle(Clock::time_point now) {
    if (now - lastSweep_ < window_) return;
    lastSweep_ = now;
    for (auto it = seen_.begin(); it != seen_.end();) {
        if (it->second.empty() || it->second.back() <= now - window_) {
            it = seen_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace velmora
