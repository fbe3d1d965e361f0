/*
 * Feeds short text scenarios to the app without a window and checks the transcript lines and exit
 * code they produce. Scenario::run builds a fresh App with Counter registered, lets a Runner work
 * through the text and hands back the transcript's lines, while the transcript and exit code stay
 * in the fixture for later checks. The last test starts the real executable instead and looks in
 * its output for the final line of an in-process run of the same scenario.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Runner.h"
#include "fixtures/HeadlessApp.h"
#include "platform/ui/Widgets.h"

using namespace velmora;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;

namespace {

// Counts presses and, one second after Delay, writes a log line.
class Counter : public Component {
public:
    // One running total shared by Count and Add, which is why the first test's log goes 1, 11, 21
    // and, after the drag, 22 and 23.
    int count = 0;
    SceneObject* target = nullptr;

    void Count() { log("count " + std::to_string(++count)); }
    // The compound assignment yields the new total, so adding 10 to 11 logs 21.
    void Add(int n) { log("count " + std::to_string(count += n)); }
    void Delay() { startSequence(later(), "later"); }
    // These strings are the names that scenarios use, as in "get @Counter count", "get
    // @Counter.target text" and "press =Counter.Add"; renaming one breaks the scenario text that
    // spells it.
    static void describe(TypeBuilder<Counter>& t) {
        t.field("target", &Counter::target)
            .shows("count", &Counter::count)
            .action("Count", &Counter::Count)
            .action("Add", &Counter::Add)
            .action("Delay", &Counter::Delay);
    }

private:
    // A coroutine: co_await gives control back to the frame loop, and the log call runs when the
    // sequence is resumed.
    Sequence later() {
        co_await seconds(1.0);
        log("a second later");
    }
};

struct Scenario : ::testing::Test {
    // The order of these members matters: they are destroyed in reverse, so the app goes before
    // the transcript whose observers it was given, and the transcript before its stream.
    std::ostringstream out;
    std::unique_ptr<Transcript> transcript;
    std::unique_ptr<App> app;
    // The tests expect 0 for a scenario that ran through, 1 for an expect that found no match and
    // 2 for a command that could not be carried out; -1 means that nothing has run yet.
    int exitCode = -1;

    std::vector<std::string> run(const std::string& text) {
        // A test may call run several times. The old app has to go first, because it was built
        // with observers of the transcript that the next line replaces.
        app.reset();
        transcript = std::make_unique<Transcript>(out);
        AppOptions options;
        options.dataDir = VELMORA_SOURCE_DIR "/tests/app/data";
        options.settingsFile = VELMORA_SOURCE_DIR "/config/settings.toml";
        options.contentFile = VELMORA_SOURCE_DIR "/content/agency.toml";
        options.extraComponents = [](ComponentRegistry& r) { r.add<Counter>(); };
        app = std::make_unique<App>(options, App::Mode::Headless, transcript->observers());
        Runner runner(*app, *transcript, RunOptions{});
        exitCode = runner.runText(text);
        return transcript->lines();
    }
};

}  // namespace

// ElementsAre asks for exactly these lines in this order. The text typed into Name starts after
// one separating space, so two of the three spaces before "Ada" and the one after "Lovelace"
// belong to the value; an editor that trims trailing blanks would break the test.
TEST_F(Scenario, PressesTypesDragsAndAnswersGets) {
    const auto lines = run(R"(# a comment
load Demo
press Go
press Go L*
press =Counter.Add
type Name   Ada  Lovelace 
get Name text
get @Counter.target text
get @Counter count
get Canvas/Title colour
get Go interactable
seconds 1.0
drag Strip -300 10
get Strip x
get Canvas/Buttons/Hidden active
)");
    EXPECT_EQ(exitCode, 0) << out.str();
    EXPECT_THAT(lines, ElementsAre("scene: Demo", "log: count 1", "log: count 11", "log: count 21",
                                   "value:   Ada  Lovelace ", "value: Hello", "value: 21",
                                   "value: 0.000,0.000,0.500,1.000", "value: true", "log: a second later",
                                   "log: count 22", "log: count 23", "value: -300.000", "value: false"));
}

TEST_F(Scenario, ExpectMatchesInOrderFromThePreviousMatch) {
    run("load Demo\npress Go\npress Go\nexpect log: count 1\nexpect log: count 2\nexpect log: count 1\n");
    EXPECT_EQ(exitCode, 1);
    EXPECT_THAT(transcript->lines().back(), HasSubstr("error: line 6: expected \"log: count 1\""));
}

TEST_F(Scenario, StopsWithAnErrorLineForWhatCannotGoOn) {
    struct Case {
        const char* scenario;
        const char* error;
    };
    // Each scenario gets its own app, so "press Go" without a load really meets an app with no
    // scene. Only the start or middle of the last line is compared, which leaves room for details
    // such as a path.
    const Case cases[] = {
        {"load Demo\npress Hidden\n", "error: line 2: no visible pressable buttons named Hidden"},
        {"load Demo\npress Go*\n", "error: line 2: Go* is ambiguous among visible pressable buttons"},
        {"load Demo\nfly away\n", "error: line 2: unknown command \"fly\""},
        {"load Demo\nget @Nope count\n", "error: line 2: @Nope: the scene has 0 components of that type"},
        {"load Demo\nget Title sparkle\n", "error: line 2: unknown property \"sparkle\""},
        {"load Demo\nframes many\n", "error: line 2: frames \"many\" is not a count"},
        {"press Go\n", "error: line 1: no scene is loaded"},
        {"load Nowhere\n", "error: line 1: no file"},
    };
    for (const Case& c : cases) {
        run(c.scenario);
        EXPECT_EQ(exitCode, 2) << c.scenario;
        EXPECT_THAT(transcript->lines().back(), HasSubstr(c.error)) << c.scenario;
    }
}

TEST_F(Scenario, DumpsTheVisibleObjectsWithTheirWidgets) {
    const auto lines = run("load Demo\ndump\n");
    EXPECT_THAT(lines, IsSupersetOf({"state: Canvas canvas=true", "state: Canvas/Title text=\"Hello\"",
                                     "state: Canvas/Buttons/Go interactable=true picture=none colour=1.000,0.000,0.000,1.000"}));
    // Demo does have a Hidden button, whose active property the first test reads as false, so this
    // shows that dump leaves inactive objects out.
    for (const auto& line : lines) EXPECT_THAT(line, ::testing::Not(HasSubstr("Hidden")));
}

// The command line's default frame time is exactly 1/60 s, as in the runner itself: mid-way
// through the carousel's snap a frame time of 0.0166667 s moves the strip in the third decimal.
TEST(CommandLine, DefaultFrameTimeIsExactlyOneSixtieth) {
    const std::string scenario = "load Menu\nframes 2\ndrag @ScrollRectSnap1.panel -590 20\nframes 7\n"
                                 "get @ScrollRectSnap1.panel x\n";
    const auto file = std::filesystem::temp_directory_path() / ("velmora-dt-" + std::to_string(getpid()) + ".txt");
    // The temporary stream is closed at the end of this statement, so the whole scenario is on
    // disk before the command below reads it.
    std::ofstream(file) << scenario;
    const std::string command =
        std::string(VELMORA_EXE) + " --data " VELMORA_SOURCE_DIR " run " + file.string() + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    // Waits for the child process to end, so the scenario file is not removed while it may still
    // be needed.
    pclose(pipe);
    std::filesystem::remove(file);

    velmora::testing::HeadlessApp inProcess;  // RunOptions' own 1.0 / 60.0
    ASSERT_EQ(inProcess.run(scenario), 0) << inProcess.transcript();
    // The added newline pins the end of the number: a value with further digits would not match.
    EXPECT_THAT(out, HasSubstr(inProcess.lines().back() + "\n"));
}
