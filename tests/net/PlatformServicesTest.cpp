// Reachability modes and the URL opener's child processes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/core/Error.h"
#include "platform/net/Reachability.h"
#include "platform/net/WebResults.h"
#include "platform/system/RecordingUrlOpener.h"
#include "platform/system/SpawnUrlOpener.h"

using namespace velmora;

TEST(Reachability, TheOverrideFixesTheAnswerUntilSetBackToAuto) {
    FixedNetwork machine(Reachability::LocalNetwork);
    NetworkOverride network(machine, "none");
    EXPECT_EQ(network.reachability(), Reachability::NotReachable);
    network.setMode("carrier");
    EXPECT_EQ(network.reachability(), Reachability::CarrierData);
    network.setMode("auto");
    // Changed after the switch to "auto", so the next check passes only if the override asks the
    // machine at the time of the call instead of keeping an earlier answer.
    machine.value = Reachability::NotReachable;
    EXPECT_EQ(network.reachability(), Reachability::NotReachable);
    network.setMode("local");
    EXPECT_EQ(network.reachability(), Reachability::LocalNetwork);
    // Mode names must match exactly: "None" is refused although "none" is valid. A refused name
    // leaves the mode alone, which the next check can tell because the machine itself now says
    // NotReachable.
    for (const char* wrong : {"", "None", "wifi"}) EXPECT_THROW(network.setMode(wrong), Error) << wrong;
    EXPECT_EQ(network.reachability(), Reachability::LocalNetwork);
}

// In a network namespace of its own, a child process sees only what the test builds there:
// the loopback, then a virtual interface that has an address, first down, then up.
TEST(Reachability, TheMachineCountsAnInterfaceThatIsUpWithAnAddressButNeverTheLoopback) {
    // The child leaves through _exit on every path, so it never returns into the test framework to
    // run or report tests a second time. Its exit code is its only report: 77 means the setup was
    // impossible, 1 to 3 name the check that failed.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0) _exit(77);
        // Commands started here inherit the child's namespace, so the ip calls change nothing on
        // the host.
        const auto sh = [](const char* command) { return std::system(command) == 0; };
        // One object answers all three checks, so it has to look at the interfaces afresh on each
        // call.
        const InterfaceNetwork machine;
        if (!sh("ip link set lo up")) _exit(77);
        if (machine.reachability() != Reachability::NotReachable) _exit(1);
        if (!sh("ip link add vtest0 type veth peer name vtest1 && ip addr add 10.9.9.9/24 dev vtest0")) _exit(77);
        if (machine.reachability() != Reachability::NotReachable) _exit(2);
        // Both ends go up because a veth end has no carrier while its peer is down.
        if (!sh("ip link set vtest1 up && ip link set vtest0 up")) _exit(77);
        _exit(machine.reachability() == Reachability::LocalNetwork ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An exit code exists only after a normal exit, so a child killed by a signal fails here
    // first.
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace with virtual interfaces here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: loopback counted, 2: a down interface counted, 3: an up one missed";
}

// The query and fragment are cut off as well, so 3.jpg?v=2#top gives 3.jpg, and file addresses
// follow the same rule as web ones.
TEST(WebResults, PicturesAreNamedByTheLastPathSegment) {
    EXPECT_EQ(pictureName("http://news.test/latest/3.jpg"), "3.jpg");
    EXPECT_EQ(pictureName("http://news.test/latest/3.jpg?v=2#top"), "3.jpg");
    EXPECT_EQ(pictureName("file:///data/content/news/6.jpg"), "6.jpg");
}

// Gives each test an empty folder and an executable script in it that takes the place of the real
// opener command.
class SpawnUrlOpenerTest : public ::testing::Test {
protected:
    SpawnUrlOpenerTest() {
        // An args file left from an earlier run would make waitForArguments() return old text at
        // once.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Writes each argument on its own line, then lingers, so the opener must not wait.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (folder / "args.tmp").string()
                              << "\"\nmv \"" << (folder / "args.tmp").string() << "\" \"" << (folder / "args").string()
                              << "\"\nsleep 0.3\n";
        // A newly written file has no execute permission, and the opener has to start this one
        // directly.
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    ~SpawnUrlOpenerTest() override { std::filesystem::remove_all(folder); }
    // The script writes args.tmp and then renames it, so once args exists it is complete. After
    // ten seconds without it the result is an empty string, which fails the caller's comparison
    // instead of hanging the test.
    std::string waitForArguments() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!std::filesystem::exists(folder / "args") && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::ifstream in(folder / "args");
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // One folder per test process: the test runner may run these side by side.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("velmora-opener-" + std::to_string(getpid()));
    // Built from folder, so it must stay declared after it: members are initialised in declaration
    // order.
    const std::filesystem::path script = folder / "open-url";
};

TEST_F(SpawnUrlOpenerTest, HandsTheAddressOverAsOneArgumentWithoutAShellAndWithoutWaiting) {
    SpawnUrlOpener opener({script.string()});
    // A shell would run the touch and id parts and cut the address at & and ;. Splitting at spaces
    // would make the script print several lines instead of the single one expected below.
    const std::string url = "https://x.test/?a=1&b=$(touch " + (folder / "pwned").string() + ");`id` 'q'";
    opener.open(url);
    EXPECT_EQ(opener.running(), 1u);  // still lingering: open() did not wait for it
    EXPECT_EQ(waitForArguments(), url + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The script sleeps 0.3 seconds, so the count needs several rounds to reach zero; the deadline
    // only bounds a failing run.
    while (opener.running() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(opener.running(), 0u);  // reaped without blocking
}

// Addresses also come from downloaded articles: only the schemes the app means to open
// reach a handler, and the runner's recording opener keeps the same rules.
TEST_F(SpawnUrlOpenerTest, HandsOverOnlyTheSchemesTheAppOpensAndRefusesTheRestAsTheRecorderDoes) {
    const char* opened[] = {"https://x.test/",    "HTTP://x.test/",        "mailto:a@b.test",
                            "tel://441632960000", "market://details?id=x", "itms-apps://apps.test/app/id1"};
    // Besides foreign schemes, this covers option-like words, an empty string, an address with no
    // scheme, and a good one spoiled by a leading space.
    const char* refused[] = {
        "file:///etc/passwd", "javascript:alert(1)", "data:text/html,<b>x</b>", "--manual", "-e", "--help", "",
        "x.test/page",        "smb://host/share",    " https://x.test/"};
    SpawnUrlOpener spawner({script.string()});
    RecordingUrlOpener recorder;
    for (const char* url : refused) {
        EXPECT_THROW(spawner.open(url), Error) << url;
        EXPECT_THROW(recorder.open(url), Error) << url;
    }
    EXPECT_EQ(spawner.running(), 0u);
    EXPECT_FALSE(std::filesystem::exists(folder / "args"));
    // Only the recorder gets the accepted addresses. It must hold exactly these six, unchanged and
    // in order, so the refused ones left no entry behind.
    for (const char* url : opened) recorder.open(url);
    EXPECT_THAT(recorder.opened, ::testing::ElementsAreArray(opened));
}

TEST_F(SpawnUrlOpenerTest, AMissingCommandIsAnError) {
    SpawnUrlOpener opener({(folder / "no-such-opener").string()});
    // The address itself is acceptable, so the error can only come from starting the command. It
    // must reach the caller of open(), and no child may stay counted as running.
    EXPECT_THROW(opener.open("https://x.test/"), Error);
    EXPECT_EQ(opener.running(), 0u);
}
