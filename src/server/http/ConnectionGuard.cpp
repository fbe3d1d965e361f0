/*
 * Counts open connections per address and in total, and shuts down the sockets of those that
 * overstay. opened() adds an entry that the request's steps then stamp through enter() without the
 * lock, and closed() takes it out again. Between a shutdown and closed() an entry stays in the
 * table, so closing_ is subtracted wherever the total is needed.
 */
#include "server/http/ConnectionGuard.h"

#include <sys/socket.h>

#include <algorithm>

namespace velmora {

void ConnectionGuard::Entry::enter(Phase next) {
    // The time goes in before the phase, whose release pairs with the acquire in sweep(). The
    // other way round, a connection that answered for 60 s could be seen as Idle with its old time
    // and be shut as overdue.
    since.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    phase.store(next, std::memory_order_release);
}

ConnectionGuard::ConnectionGuard(ConnectionLimits limits, std::chrono::milliseconds sweepEvery)
    : limits_(std::move(limits)) {
    if (sweepEvery.count() <= 0) return;
    sweeper_ = std::thread([this, sweepEvery] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, sweepEvery, [this] { return stopping_; })) {
            // sweep() takes the same mutex, which is not recursive.
            lock.unlock();
            sweep(Clock::now());
            lock.lock();
        }
    });
}

ConnectionGuard::~ConnectionGuard() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
}

bool ConnectionGuard::admits(const std::string& address) {
    const auto& unlimited = limits_.unlimitedAddresses;
    if (std::find(unlimited.begin(), unlimited.end(), address) != unlimited.end()) return true;
    std::lock_guard lock(mutex_);
    const auto it = perAddress_.find(address);
    return it == perAddress_.end() || it->second < limits_.perAddress;
}

void ConnectionGuard::shutDown(int socket, Entry& entry) {
    // Callers skip entries already shut, so closing_ counts each one once and never exceeds
    // held_.size().
    entry.shut = true;
    ++closing_;
    ::shutdown(socket, SHUT_RDWR);
}

ConnectionGuard::Entry* ConnectionGuard::opened(int socket, const std::string& address) {
    std::lock_guard lock(mutex_);
    auto& entry = held_[socket];
    entry = std::make_unique<Entry>();
    entry->address = address;
    entry->enter(Phase::Idle);
    ++perAddress_[address];
    // Past the cap the connection idle longest makes room: a client that holds a socket
    // and says nothing must not keep a new one out. Rare, so a scan will do.
    while (held_.size() - closing_ > limits_.maxConnections) {
        std::pair<int, Entry*> oldest{-1, nullptr};
        for (auto& [fd, held] : held_) {
            if (held->shut || held->phase.load(std::memory_order_acquire) != Phase::Idle) continue;
            if (!oldest.second ||
                held->since.load(std::memory_order_relaxed) < oldest.second->since.load(std::memory_order_relaxed)) {
                oldest = {fd, held.get()};
            }
        }
        // The new entry is a candidate too: with a cap of 2 and both others answering, it is the
        // one shut, and 3 - 1 ends the loop.
        if (!oldest.second) break;
        shutDown(oldest.first, *oldest.second);
    }
    return entry.get();
}

void ConnectionGuard::closed(int socket) {
    std::lock_guard lock(mutex_);
    const auto it = held_.find(socket);
    if (it == held_.end()) return;
    if (it->second->shut) --closing_;
    // An address is dropped at zero, so the map holds only those now connected.
    if (const auto count = perAddress_.find(it->second->address); count != perAddress_.end() && --count->second == 0) {
        perAddress_.erase(count);
    }
    held_.erase(it);
}

void ConnectionGuard::sweep(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    for (auto& [socket, entry] : held_) {
        if (entry->shut) continue;
        const Phase phase = entry->phase.load(std::memory_order_acquire);
        if (phase == Phase::Answering) continue;
        const auto deadline = phase == Phase::Idle ? limits_.headerDeadline : limits_.bodyDeadline;
        const Clock::time_point since{Clock::duration(entry->since.load(std::memory_order_relaxed))};
        // The limit is inclusive: idle since 0 s with 10 s allowed, it is shut at 10 s.
        if (since + deadline <= now) shutDown(socket, *entry);
    }
}

std::size_t ConnectionGuard::connections() {
    std::lock_guard lock(mutex_);
    return held_.size() - closing_;
}

}  // namespace velmora
