// Reachability modes and how the machine's interfaces count, and pictures' names.
#include <gtest/gtest.h>

#include <cstdlib>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Error.h"
#include "platform/net/Reachability.h"
#include "platform/net/WebResults.h"

using namespace velmora;

// The override holds on to the machine it was given: "none" and "carrier" win over its
// LocalNetwork, and "auto" passes its own answer through.
TEST(Reachability, TheOverrideFixesTheAnswerUntilSetBackToAuto) {
    FixedNetwork machine(Reachability::LocalNetwork);
    NetworkOverride network(machine, "none");
    EXPECT_EQ(network.reachability(), Reachability::NotReachable);
    network.setMode("carrier");
    EXPECT_EQ(network.reachability(), Reachability::CarrierData);
    network.setMode("auto");
    // Changed after the override was built, so "auto" has to ask the machine afresh instead of
    // repeating an earlier answer.
    machine.value = Reachability::NotReachable;
    EXPECT_EQ(network.reachability(), Reachability::NotReachable);
    network.setMode("local");
    EXPECT_EQ(network.reachability(), Reachability::LocalNetwork);
    // Modes are matched exactly, case included, and a refused one leaves the mode set before it in
    // force.
    for (const char* wrong : {"", "None", "wifi"}) EXPECT_THROW(network.setMode(wrong), Error) << wrong;
    EXPECT_EQ(network.reachability(), Reachability::LocalNetwork);
}

// In a network namespace of its own, a child process sees only what the test builds there:
// the loopback, then a virtual interface that has an address, first down, then up.
TEST(Reachability, TheMachineCountsAnInterfaceThatIsUpWithAnAddressButNeverTheLoopback) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // A failed gtest check in the child would not reach the parent's results, so the child reports
    // by exit code; _exit also skips the exit handlers inherited from the test runner.
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(77);
        const auto sh = [](const char* command) { return std::system(command) == 0; };
        const InterfaceNetwork machine;
        if (!sh("ip link set lo up")) _exit(77);
        if (machine.reachability() != Reachability::NotReachable) _exit(1);
        if (!sh("ip link add vtest0 type veth peer name vtest1 && ip addr add 10.9.9.9/24 dev vtest0")) _exit(77);
        if (machine.reachability() != Reachability::NotReachable) _exit(2);
        // A veth end has a carrier only while its peer is up too, so both are raised.
        if (!sh("ip link set vtest1 up && ip link set vtest0 up")) _exit(77);
        _exit(machine.reachability() == Reachability::LocalNetwork ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Checked before the comparison with 0, or a machine that refuses the setup would fail the
    // test.
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace with virtual interfaces here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: loopback counted, 2: a down interface counted, 3: an up one missed";
}

TEST(WebResults, PicturesAreNamedByTheLastPathSegment) {
    EXPECT_EQ(pictureName("http://news.test/latest/3.jpg"), "3.jpg");
    EXPECT_EQ(pictureName("http://news.test/latest/3.jpg?v=2#top"), "3.jpg");
    EXPECT_EQ(pictureName("file:///data/content/news/6.jpg"), "6.jpg");
}
