#pragma once
// A fixed set of threads that run jobs in the order they came: the server's handlers that
// may wait (on the database, on a disk sync) run here, off the threads that move bytes.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

class WorkerPool {
public:
    explicit WorkerPool(int threads);
    // stop() if not done yet.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void post(std::function<void()> job);
    // Runs the jobs already posted, then ends the threads.
    void stop();

private:
    void work();

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace velmora
