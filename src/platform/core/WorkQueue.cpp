#include "platform/core/WorkQueue.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace velmora {

namespace {

void setThisThreadsNiceness(int niceness) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    if (niceness != 0) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceness);
#else
    (void)niceness;
#endif
}

}  // namespace

WorkQueue::WorkQueue(Mode mode, int niceness) {
#if !defined(__EMSCRIPTEN__) || defined(__EMSCRIPTEN_PTHREADS__)
    if (mode == Mode::Thread) {
        worker_ = std::thread([this, niceness] {
            setThisThreadsNiceness(niceness);
            work();
        });
    }
#else
    (void)mode;
    (void)niceness;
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
