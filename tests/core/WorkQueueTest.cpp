// A work queue for work that may wait: its jobs run in order on a thread of the priority
// asked for, and the thread that made the queue keeps its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/core/WorkQueue.h"

using namespace velmora;

namespace {

int thisThreadsNiceness() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

}  // namespace

TEST(WorkQueue, RunsItsJobsInOrderOnAThreadOfThePriorityAskedFor) {
    const int before = thisThreadsNiceness();
    WorkQueue background(WorkQueue::Mode::Thread, WorkQueue::Priority::Background);
    std::vector<int> order;
    auto first = background.run([&order] {
        order.push_back(1);
        return thisThreadsNiceness();
    });
    auto second = background.run([&order] {
        order.push_back(2);
        return std::this_thread::get_id();
    });
    // A process already nicer than that stays so: only root may lower it.
    EXPECT_EQ(first.get(), std::max(10, before));
    EXPECT_NE(second.get(), std::this_thread::get_id());
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(thisThreadsNiceness(), before);
}
