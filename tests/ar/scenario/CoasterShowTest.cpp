/*
 * Runs the coaster script through the shared headless fixture and prints the transcript if it
 * fails.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/HeadlessApp.h"

using namespace velmora;

TEST(CoasterScenario, TheShowRunsInTheAppsArScene) {
    velmora::testing::HeadlessApp shipped;
    EXPECT_EQ(shipped.runFile(VELMORA_SOURCE_DIR "/tests/ar/scenario/coaster-show.txt"), 0)
        << shipped.transcript();
}
