#pragma once
// Timed sequences: C++20 coroutines owned by a component and resumed by the engine on
// the main thread, after the per-frame steps of a frame. A sequence waits with
//   co_await nextFrame();           // the next frame
//   co_await seconds(0.4);          // frame time, measured from the moment it waits
//   co_await operation;             // an AsyncHandle, until it has finished
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>

#include "platform/core/AsyncOperation.h"

namespace velmora {

struct NextFrame {};
struct WaitSeconds {
    double seconds;
};
inline NextFrame nextFrame() { return {}; }
inline WaitSeconds seconds(double s) { return {s}; }

// What a suspended sequence waits for; read by the scheduler.
struct Wait {
    enum class Kind { Frame, Seconds, Operation } kind = Kind::Frame;
    double seconds = 0;
    AsyncHandle operation;
};

class Sequence {
public:
    struct promise_type {
        Wait wait;
        std::exception_ptr error;

        Sequence get_return_object() { return Sequence(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }

        struct Suspend {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Suspend await_transform(NextFrame) {
            wait = {Wait::Kind::Frame, 0, nullptr};
            return {};
        }
        Suspend await_transform(WaitSeconds w) {
            wait = {Wait::Kind::Seconds, w.seconds, nullptr};
            return {};
        }
        template <class Op>
        Suspend await_transform(std::shared_ptr<Op> op) {
            wait = {Wait::Kind::Operation, 0, std::move(op)};
            return {};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence(Sequence&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Sequence& operator=(Sequence&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence() { reset(); }

    [[nodiscard]] Handle handle() const { return handle_; }
    // Frees the coroutine frame; the sequence will not run again.
    void destroy() { reset(); }
    [[nodiscard]] bool finished() const { return !handle_ || handle_.done(); }
    [[nodiscard]] promise_type& promise() const { return handle_.promise(); }

private:
    explicit Sequence(Handle handle) : handle_(handle) {}
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = nullptr;
    }
    Handle handle_;
};

}  // namespace velmora
