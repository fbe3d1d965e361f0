// The README's runnable scenario: it is the file the README shows, it runs as written, and
// it runs in about its own processor time while other programs keep every processor busy
// (the downloaded pictures decode inside the runner's wait, never on a starved thread).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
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

// `velmora run` on the example, its output thrown away, timed from outside; on `processors`
// when given (a spawned program keeps the processors of the thread that spawns it).
Timed runExample(const cpu_set_t* processors = nullptr) {
    cpu_set_t own;
    sched_getaffinity(0, sizeof own, &own);
    if (processors != nullptr) sched_setaffinity(0, sizeof *processors, processors);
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
    sched_setaffinity(0, sizeof own, &own);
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

// One processor of those this test may use: the others stay free for the tests beside it.
cpu_set_t oneProcessor() {
    cpu_set_t allowed;
    sched_getaffinity(0, sizeof allowed, &allowed);
    int first = 0;
    while (!CPU_ISSET(first, &allowed)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    return one;
}

// Spinning processes at the usual priority on the processors given, until the guard goes.
class BusyLoops {
public:
    BusyLoops(int count, const cpu_set_t& processors) {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                sched_setaffinity(0, sizeof processors, &processors);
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

// Beside two busy loops on its processor the runner gets its share of the processor and
// no less: its wall time stays within a generous bound of the processor time it used. A
// wait on a starved background thread took 7 to 14 s here, for 0.08 s of processor time.
TEST(ReadmeExample, RunsInAboutItsProcessorTimeWhileItsProcessorIsBusy) {
    const cpu_set_t processor = oneProcessor();
    const BusyLoops busy(2, processor);
    const Timed run = runExample(&processor);
    ASSERT_EQ(run.exitCode, 0);
    EXPECT_LT(run.wallSeconds, 10 * run.processorSeconds + 3.0)
        << "wall " << run.wallSeconds << " s, processor " << run.processorSeconds << " s";
}
