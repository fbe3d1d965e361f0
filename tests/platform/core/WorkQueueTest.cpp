// A work queue for work that may wait: its jobs run in order on a thread of the priority
// asked for, and the thread that made the queue keeps its own.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>

#include "platform/core/WorkQueue.h"

using namespace velmora;

namespace {

struct Priority {
    int policy;
    int nice;
    bool operator==(const Priority&) const = default;
};

Priority thisThreadsPriority() { return {sched_getscheduler(0), getpriority(PRIO_PROCESS, 0)}; }

}  // namespace

TEST(WorkQueue, RunsItsJobsInOrderOnAThreadOfThePriorityAskedFor) {
    const Priority before = thisThreadsPriority();
    WorkQueue background(WorkQueue::Mode::Thread, WorkQueue::Priority::Background);
    std::vector<int> order;
    auto first = background.run([&order] {
        order.push_back(1);
        return thisThreadsPriority();
    });
    auto second = background.run([&order] {
        order.push_back(2);
        return std::this_thread::get_id();
    });
    EXPECT_EQ(first.get(), (Priority{SCHED_BATCH, 10}));
    EXPECT_NE(second.get(), std::this_thread::get_id());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(thisThreadsPriority(), before);
}
