#pragma once
// Work that finishes later (a web request, a scene load, a video being prepared). A timed
// sequence can wait for one; the owner marks it finished on the main thread.
#include <memory>

namespace velmora {

class AsyncOperation {
public:
    virtual ~AsyncOperation() = default;
    [[nodiscard]] bool isDone() const { return done_; }
    void finish() { done_ = true; }

private:
    bool done_ = false;
};

using AsyncHandle = std::shared_ptr<AsyncOperation>;

}  // namespace velmora
