#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "fixtures/HeadlessApp.h"

using namespace velmora;
using ::testing::ElementsAre;

// The painting as the AR scene lays it out, on the headless runner with the real decoder.
TEST(PaintingInTheArScene, FadesInOnAFindAndStartsItsVideoAtHalfOpacity) {
    RunOptions run;
    run.frameSeconds = 0.125;  // a binary fraction: the fade's alpha sums exactly
    velmora::testing::HeadlessApp shipped(VELMORA_SOURCE_DIR, run);
    ASSERT_EQ(shipped.run(R"(load AR
frames 2
get @VideoPlayer playing
get PaintingLights/Light_2 activeSelf
track OilPainting 3
frames 4
get @TrackableEventHandlerOilPainting alphaColor
get @VideoPlayer playing
frames 1
get @VideoPlayer playing
get PaintingLights/Light_2 activeSelf
track OilPainting 0
get PaintingLights/Light_2 activeSelf
get @VideoPlayer playing
)"),
              0)
        << shipped.transcript();
    EXPECT_THAT(shipped.lines(),
                ElementsAre("scene: AR", "value: false", "value: true", "log: Trackable OilPainting found",
                            "value: 1.000,1.000,1.000,0.500", "value: false", "value: true", "value: false",
                            "log: Trackable OilPainting lost", "stat: OilPainting sighted for 0.62 s", "value: true",
                            "value: false"));
}
