// The URL opener's child processes and the schemes it hands over.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/core/Error.h"
#include "platform/system/RecordingUrlOpener.h"
#include "platform/system/SpawnUrlOpener.h"

using namespace velmora;

class SpawnUrlOpenerTest : public ::testing::Test {
protected:
    SpawnUrlOpenerTest() {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // Writes each argument on its own line, then lingers, so the opener must not wait.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << (folder / "args.tmp").string()
                              << "\"\nmv \"" << (folder / "args.tmp").string() << "\" \"" << (folder / "args").string()
                              << "\"\nsleep 0.3\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    ~SpawnUrlOpenerTest() override { std::filesystem::remove_all(folder); }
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
    const std::filesystem::path script = folder / "open-url";
};

TEST_F(SpawnUrlOpenerTest, HandsTheAddressOverAsOneArgumentWithoutAShellAndWithoutWaiting) {
    SpawnUrlOpener opener({script.string()});
    const std::string url = "https://x.test/?a=1&b=$(touch " + (folder / "pwned").string() + ");`id` 'q'";
    opener.open(url);
    EXPECT_EQ(opener.running(), 1u);  // still lingering: open() did not wait for it
    EXPECT_EQ(waitForArguments(), url + "\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (opener.running() > 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(opener.running(), 0u);  // reaped without blocking
}

// Addresses also come from downloaded articles: only the schemes the app means to open
// reach a handler, and the runner's recording opener keeps the same rules.
TEST_F(SpawnUrlOpenerTest, HandsOverOnlyTheSchemesTheAppOpensAndRefusesTheRestAsTheRecorderDoes) {
    const char* opened[] = {"https://x.test/",    "HTTP://x.test/",        "mailto:a@b.test",
                            "tel://+441632960000", "market://details?id=x", "itms-apps://apps.test/app/id1"};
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
    for (const char* url : opened) recorder.open(url);
    EXPECT_THAT(recorder.opened, ::testing::ElementsAreArray(opened));
}

TEST_F(SpawnUrlOpenerTest, AMissingCommandIsAnError) {
    SpawnUrlOpener opener({(folder / "no-such-opener").string()});
    EXPECT_THROW(opener.open("https://x.test/"), Error);
    EXPECT_EQ(opener.running(), 0u);
}
