#pragma once
// Work handed off the main thread: jobs run one after another on a thread of their own, in
// the order given, and each hands its result back through a std::future that the main
// thread looks at once a frame (or waits for, at a point it chooses). Inline, each job runs
// at once inside run(): the headless runner and tests see every result in the frame that
// asked for it, as a build without threads does.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>

namespace velmora {

class WorkQueue {
public:
    enum class Mode { Inline, Thread };
    // Background: work that may wait while the frame loop and the network go first. Where
    // the system schedules each thread on its own (Linux), the thread runs as a batch
    // thread at nice 10: a waking thread is not held up by it, and it still gets its share
    // while other programs keep every processor busy (the idle class would get none, and a
    // thread cannot leave that class again without privileges).
    enum class Priority { Normal, Background };
    explicit WorkQueue(Mode mode, Priority priority = Priority::Normal);
    // Jobs not yet begun are dropped (their futures report a broken promise); the one
    // running finishes first.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    [[nodiscard]] bool inlined() const { return !worker_.joinable(); }

    // `job` must touch nothing the main thread changes while it runs.
    template <class F>
    std::future<std::invoke_result_t<F&>> run(F job) {
        auto task = std::make_shared<std::packaged_task<std::invoke_result_t<F&>()>>(std::move(job));
        auto result = task->get_future();
        post([task] { (*task)(); });
        return result;
    }

private:
    void post(std::function<void()> job);
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread worker_;
};

template <class T>
bool isReady(const std::future<T>& f) {
    return f.valid() && f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

}  // namespace velmora
