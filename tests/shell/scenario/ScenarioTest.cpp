// The shell's scenarios on the app's Menu and AR scenes with the shipped settings and
// content, through the headless runner.
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/HeadlessApp.h"

using namespace velmora;

namespace {

class ShellScenario : public ::testing::TestWithParam<const char*> {};

TEST_P(ShellScenario, RunsToTheEnd) {
    velmora::testing::HeadlessApp shipped;
    const std::string file = std::string(VELMORA_SOURCE_DIR "/tests/shell/scenario/") + GetParam() + ".txt";
    EXPECT_EQ(shipped.runFile(file), 0) << shipped.transcript();
}

INSTANTIATE_TEST_SUITE_P(Menu, ShellScenario, ::testing::Values("carousel", "scene-flow", "no-internet", "links", "back", "dismiss-notice", "panel-fade", "team-pages"),
                         [](const auto& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

}  // namespace
