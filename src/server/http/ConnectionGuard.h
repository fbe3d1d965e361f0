#pragma once
// Who holds a connection and for how long, so that slow or idle clients never starve the
// rest: a request's headers must be in within one deadline and its body within another,
// one address holds at most so many connections, and past the cap on all connections the
// one idle longest is closed first. Closing is a shutdown of the socket: the HTTP layer
// then finds its client gone and cleans up as for any other. A request's steps only write
// to its connection's own entry; the table is locked to open, close and sweep.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velmora {

struct ConnectionLimits {
    std::chrono::seconds headerDeadline{10};  // from connecting, or the last answer, to the headers' end
    std::chrono::seconds bodyDeadline{30};    // from the headers' end to the body's end
    std::size_t perAddress = 100;
    std::size_t maxConnections = 10000;
    std::vector<std::string> unlimitedAddresses;  // reverse proxies: every client comes from them
};

class ConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;
    // A connection's life: idle (its next request's headers due), reading a body, answering
    // (no deadline: the answer's pace is the server's and the idle timeout's).
    enum class Phase { Idle, Body, Answering };
    class Entry {
    public:
        void enter(Phase phase);

    private:
        friend class ConnectionGuard;
        std::string address;
        std::atomic<Phase> phase{Phase::Idle};
        std::atomic<Clock::rep> since{0};
        bool shut = false;  // under the table's lock
    };

    // With `sweepEvery` > 0 a thread of its own closes overdue connections that often.
    explicit ConnectionGuard(ConnectionLimits limits, std::chrono::milliseconds sweepEvery = {});
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // Whether a new connection from `address` may be taken at all.
    [[nodiscard]] bool admits(const std::string& address);
    // The new connection's entry, valid until closed().
    Entry* opened(int socket, const std::string& address);
    void closed(int socket);

    // Shuts down every connection past its deadline at `now`.
    void sweep(Clock::time_point now);

    [[nodiscard]] std::size_t connections();

private:
    void shutDown(int socket, Entry& entry);

    ConnectionLimits limits_;
    std::mutex mutex_;
    std::unordered_map<int, std::unique_ptr<Entry>> held_;
    std::unordered_map<std::string, std::size_t> perAddress_;
    std::size_t closing_ = 0;

    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread sweeper_;
};

}  // namespace velmora
