#include "server/http/ConnectionGuard.h"

#include <sys/socket.h>

#include <algorithm>

namespace velmora {

ConnectionGuard::ConnectionGuard(ConnectionLimits limits, std::chrono::milliseconds sweepEvery)
    : limits_(std::move(limits)) {
    if (sweepEvery.count() <= 0) return;
    sweeper_ = std::thread([this, sweepEvery] {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, sweepEvery, [this] { return stopping_; })) {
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

ConnectionGuard::Queue* ConnectionGuard::queueOf(Phase phase) {
    switch (phase) {
        case Phase::Idle:
            return &idle_;
        case Phase::Body:
            return &reading_;
        case Phase::Answering:
        case Phase::Closing:
            return nullptr;
    }
    return nullptr;
}

void ConnectionGuard::leave(int socket, Held& held) {
    if (Queue* queue = queueOf(held.phase)) queue->erase({held.since, socket});
}

void ConnectionGuard::enter(int socket, Held& held, Phase phase, Clock::time_point now) {
    if (held.phase == Phase::Closing) return;
    leave(socket, held);
    held.phase = phase;
    held.since = now;
    if (Queue* queue = queueOf(phase)) queue->emplace(now, socket);
}

void ConnectionGuard::shutDown(int socket, Held& held) {
    leave(socket, held);
    held.phase = Phase::Closing;
    ++closing_;
    ::shutdown(socket, SHUT_RDWR);
}

void ConnectionGuard::opened(int socket, const std::string& address) {
    std::lock_guard lock(mutex_);
    const auto [it, added] = held_.try_emplace(socket, Held{address, Phase::Answering, {}});
    if (!added) return;
    ++perAddress_[address];
    enter(socket, it->second, Phase::Idle, Clock::now());
    // Past the cap the connection idle longest makes room: a client that holds a socket
    // and says nothing must not keep a new one out.
    while (held_.size() - closing_ > limits_.maxConnections && !idle_.empty()) {
        const int oldest = idle_.begin()->second;
        shutDown(oldest, held_.at(oldest));
    }
}

void ConnectionGuard::headersRead(int socket) {
    std::lock_guard lock(mutex_);
    if (const auto it = held_.find(socket); it != held_.end()) enter(socket, it->second, Phase::Body, Clock::now());
}

void ConnectionGuard::answering(int socket) {
    std::lock_guard lock(mutex_);
    if (const auto it = held_.find(socket); it != held_.end()) enter(socket, it->second, Phase::Answering, {});
}

void ConnectionGuard::idle(int socket) {
    std::lock_guard lock(mutex_);
    if (const auto it = held_.find(socket); it != held_.end()) enter(socket, it->second, Phase::Idle, Clock::now());
}

void ConnectionGuard::closed(int socket) {
    std::lock_guard lock(mutex_);
    const auto it = held_.find(socket);
    if (it == held_.end()) return;
    Held& held = it->second;
    if (held.phase == Phase::Closing) {
        --closing_;
    } else {
        leave(socket, held);
    }
    if (const auto count = perAddress_.find(held.address); count != perAddress_.end() && --count->second == 0) {
        perAddress_.erase(count);
    }
    held_.erase(it);
}

void ConnectionGuard::sweep(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    for (auto [queue, deadline] : {std::pair{&idle_, limits_.headerDeadline}, {&reading_, limits_.bodyDeadline}}) {
        while (!queue->empty() && queue->begin()->first + deadline <= now) {
            const int socket = queue->begin()->second;
            shutDown(socket, held_.at(socket));
        }
    }
}

std::size_t ConnectionGuard::connections() {
    std::lock_guard lock(mutex_);
    return held_.size() - closing_;
}

}  // namespace velmora
