// The README's runnable scenario: it is the file the README shows, it runs as written, and
// it runs in about its own processor time while other programs keep every processor busy
// (the downloaded pictures decode inside the runner's wait, never on a starved thread).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

const std::string kExample = VELMORA_SOURCE_DIR "/docs/examples/first-visit.txt";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Timed {
    int exitCode = -1;
    double wallSeconds = 0;
    double processorSeconds = 0;  // user + system of the runner
};

// `velmora run` on the example, its output thrown away, timed from outside.
Timed runExample() {
    std::vector<std::string> args = {VELMORA_EXE, "--data", VELMORA_SOURCE_DIR, "run", kExample};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    Timed run;
    if (spawned != 0) return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    run.processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Two spinning processes per processor, at the usual priority, until the guard goes.
class BusyLoops {
public:
    BusyLoops() {
        const unsigned count = 2 * std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                execl("/bin/sh", "sh", "-c", "while :; do :; done", static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyLoops() {
        for (const pid_t pid : pids_) kill(pid, SIGKILL);
        for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    BusyLoops(const BusyLoops&) = delete;
    BusyLoops& operator=(const BusyLoops&) = delete;

private:
    std::vector<pid_t> pids_;
};

}  // namespace

TEST(ReadmeExample, IsTheScenarioTheReadmeShowsAndRunsAsWritten) {
    const std::string example = readFile(kExample);
    ASSERT_FALSE(example.empty());
    EXPECT_NE(readFile(VELMORA_SOURCE_DIR "/README.md").find("```\n" + example + "```"), std::string::npos)
        << "README.md shows docs/examples/first-visit.txt in a block of its own, word for word";
    EXPECT_EQ(runExample().exitCode, 0);
}

// Beside two busy loops per processor the runner gets its share of a processor and no
// less: its wall time stays within a generous bound of the processor time it used. A wait
// on a starved background thread took 13 s on 13 processors and 65 s on two, for 0.07 s
// of processor time.
TEST(ReadmeExample, RunsInAboutItsProcessorTimeWhileEveryProcessorIsBusy) {
    const BusyLoops busy;
    const Timed run = runExample();
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_LT(run.wallSeconds, 10 * run.processorSeconds + 5.0)
        << "wall " << run.wallSeconds << " s, processor " << run.processorSeconds << " s";
}
