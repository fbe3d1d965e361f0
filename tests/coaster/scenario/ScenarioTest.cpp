/*
 * Runs the coaster script on an app and runner wired up by hand, printing the collected output on
 * failure.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/Runner.h"

using namespace velmora;

TEST(CoasterScenario, TheShowRunsInTheAppsArScene) {
    std::ostringstream out;
    Transcript transcript(out);
    AppOptions options;
    options.dataDir = VELMORA_SOURCE_DIR;
    options.settingsFile = VELMORA_SOURCE_DIR "/config/settings.toml";
    // The app reports to the transcript's observers, so the transcript is created first.
    App app(options, App::Mode::Headless, transcript.observers());
    Runner runner(app, transcript, RunOptions{});
    EXPECT_EQ(runner.runFile(VELMORA_SOURCE_DIR "/tests/coaster/scenario/coaster-show.txt"), 0) << out.str();
}
