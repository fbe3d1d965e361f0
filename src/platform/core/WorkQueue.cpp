#include "platform/core/WorkQueue.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#endif

namespace velmora {

namespace {

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
// The kernel's sched_attr (its first version), which this C library has no wrapper for.
struct SchedAttr {
    std::uint32_t size = sizeof(SchedAttr);
    std::uint32_t policy = SCHED_OTHER;
    std::uint64_t flags = 0;
    std::int32_t nice = 0;
    std::uint32_t priority = 0;
    std::uint64_t runtimeNs = 0;  // for the usual policy: the thread's time slice
    std::uint64_t deadlineNs = 0;
    std::uint64_t periodNs = 0;
};
#endif

void setThisThreadsPriority(WorkQueue::Priority priority) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (priority != WorkQueue::Priority::Background) return;
    // A low weight keeps it to a small share while others want the processor; a long time
    // slice lets any thread that wakes with the usual, shorter one take the processor at
    // once. Systems without per-thread slices keep the weight alone.
    // Only the privileged may lower a nice value: a process already nicer keeps its own.
    const SchedAttr attr{.nice = std::max(10, getpriority(PRIO_PROCESS, 0)), .runtimeNs = 20'000'000};
    syscall(SYS_sched_setattr, 0, &attr, 0u);
#else
    (void)priority;
#endif
}

}  // namespace

WorkQueue::WorkQueue(Mode mode, Priority priority) {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
    if (mode == Mode::Thread) {
        worker_ = std::thread([this, priority] {
            setThisThreadsPriority(priority);
            work();
        });
    }
#else
    (void)mode;
    (void)priority;
#endif
}

WorkQueue::~WorkQueue() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
    worker_.join();
}

void WorkQueue::post(std::function<void()> job) {
    if (inlined()) {
        job();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void WorkQueue::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace velmora
