#pragma once
// At most `limit` events per client address in any sliding `window`.
#include <chrono>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace velmora {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    RateLimiter(int limit, std::chrono::seconds window) : limit_(limit), window_(window) {}

    // Counts one event for `client` and says yes, or says no (counting nothing) with the
    // seconds until it would be allowed.
    struct Answer {
        bool allowed;
        long retryAfterSeconds;
    };
    Answer take(const std::string& client, Clock::time_point now = Clock::now());
    // Whether `client` has used up the window (counting nothing), with the wait if so.
    Answer peek(const std::string& client, Clock::time_point now = Clock::now());

private:
    [[nodiscard]] Answer answer(std::deque<Clock::time_point>& times, Clock::time_point now) const;
    void forgetIdle(Clock::time_point now);

    int limit_;
    std::chrono::seconds window_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::deque<Clock::time_point>> seen_;
    Clock::time_point lastSweep_{};
};

}  // namespace velmora
