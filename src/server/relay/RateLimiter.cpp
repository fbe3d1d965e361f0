/*
 * Keeps the times of each client's allowed events, oldest first, and says yes while fewer than the
 * limit lie inside the window. take and peek both hold mutex_ around answer, which drops expired
 * times as it counts; only take records an event and sweeps out idle clients.
 */
#include "server/relay/RateLimiter.h"

namespace velmora {

RateLimiter::Answer RateLimiter::answer(std::deque<Clock::time_point>& times, Clock::time_point now) const {
    while (!times.empty() && times.front() <= now - window_) times.pop_front();
    if (static_cast<int>(times.size()) < limit_) return {true, 0};
    // Rounded up, so a client that waits as told is not early: 600 s less 599.5 s gives 1, not 0.
    const auto wait = std::chrono::ceil<std::chrono::seconds>(times.front() + window_ - now);
    return {false, std::max<long>(1, static_cast<long>(wait.count()))};
}

RateLimiter::Answer RateLimiter::take(const std::string& client, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    forgetIdle(now);
    auto& times = seen_[client];
    const Answer allowed = answer(times, now);
    if (allowed.allowed) times.push_back(now);
    return allowed;
}

RateLimiter::Answer RateLimiter::peek(const std::string& client, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    const auto it = seen_.find(client);
    return it == seen_.end() ? Answer{true, 0} : answer(it->second, now);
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
