// The shell's scenarios on the app's Menu and AR scenes with the shipped settings and
// content, through the headless runner.
#include <gtest/gtest.h>

#include <sstream>

#include "app/Runner.h"

using namespace velmora;

namespace {

class ShellScenario : public ::testing::TestWithParam<const char*> {};

TEST_P(ShellScenario, RunsToTheEnd) {
    std::ostringstream out;
    Transcript transcript(out);
    AppOptions options;
    options.dataDir = VELMORA_SOURCE_DIR;
    options.settingsFile = VELMORA_SOURCE_DIR "/config/settings.toml";
    App app(options, App::Mode::Headless, transcript.observers());
    Runner runner(app, transcript, RunOptions{});
    const std::string file = std::string(VELMORA_SOURCE_DIR "/tests/shell/scenario/") + GetParam() + ".txt";
    EXPECT_EQ(runner.runFile(file), 0) << out.str();
}

INSTANTIATE_TEST_SUITE_P(Menu, ShellScenario, ::testing::Values("carousel", "scene-flow", "no-internet", "links"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
