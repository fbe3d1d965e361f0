/*
 * Runs posted jobs one at a time on a single worker thread, or right in the caller when there is
 * no worker. The mutex guards jobs_ and stopping_, which both threads use, and wake_ tells the
 * worker that one of them has changed.
 */
#include "platform/core/WorkQueue.h"

#if defined(__linux__) && !defined(__EMSCRIPTEN__)
#include <sched.h>
#include <sys/resource.h>
#endif

namespace velmora {

namespace {

void setThisThreadsPriority(WorkQueue::Priority priority) {
#if defined(__linux__) && !defined(__EMSCRIPTEN__)
    // Any thread may lower its own priority; should the system refuse, the job merely runs
    // at the usual priority. On Linux the nice value of PRIO_PROCESS 0 is this thread's.
    if (priority != WorkQueue::Priority::Background) return;
    // SCHED_BATCH accepts only a static priority of 0, hence the zeroed parameter.
    const sched_param none{};
    sched_setscheduler(0, SCHED_BATCH, &none);
    setpriority(PRIO_PROCESS, 0, 10);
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
        // Set under the lock, or the worker could test the flag, miss the change and then sleep
        // through the notification, leaving join() waiting forever.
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
        // Run without the lock, so post() need not wait for a long job to finish.
        job();
    }
}

}  // namespace velmora
