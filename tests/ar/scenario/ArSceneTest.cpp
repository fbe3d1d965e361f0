// The AR scene as shipped, run through the headless runner with the scripted tracker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "fixtures/HeadlessApp.h"

using namespace velmora;
using ::testing::Contains;
using ::testing::IsSupersetOf;
using ::testing::Not;

namespace {

struct ArScene : ::testing::Test {
    std::unique_ptr<velmora::testing::HeadlessApp> shipped;

    std::vector<std::string> run(const std::string& scenario) {
        shipped = std::make_unique<velmora::testing::HeadlessApp>();
        EXPECT_EQ(shipped->run("load AR\n" + scenario), 0) << shipped->transcript();
        return shipped->lines();
    }
};

}  // namespace

TEST_F(ArScene, HoldsEveryTargetOfTheMission) {
    const auto lines = run("targets\n");
    std::vector<std::string> expected;
    for (const char* name :
         {"Card_Torvin", "Card_Yorra", "Card_Dravel", "Card_Losira", "Card_OrrinVasko", "Card_Fenwix", "Card_Marisel",
          "Card_Ulvo", "Brochure_Quellon", "Brochure_Vantor", "Brochure_Brisko", "Brochure_Kelvaro", "Poster_Misc",
          "OilPainting", "Coaster", "Flyer_None"}) {
        expected.push_back(std::string("target: ") + name + " content/targets/" + name + ".jpg");
    }
    EXPECT_THAT(lines, IsSupersetOf(expected));
}

// Without a camera the drawer's pieces are buttons like any other: a press previews its
// target through hand tracking, another press loses the one shown first, and pressing the
// shown one again loses it; the subline names what is shown.
TEST_F(ArScene, WithoutACameraADrawerPiecePressShowsOneTargetAtATime) {
    const auto lines = run(R"(frames 2
get NoCameraCanvas/Screen activeSelf
get NoCameraCanvas/Screen/Pieces/Piece_Card_Yorra Button.key
press Piece_Card_Torvin
frames 1
get NoCameraCanvas/Screen/Subline Text.text
press Piece_Card_Yorra
press Piece_Card_Yorra
frames 1
get NoCameraCanvas/Screen/Subline Text.text
)");
    std::vector<std::string> shown;
    for (const std::string& line : lines) {
        if (line.starts_with("value: ") || line.starts_with("log: Trackable")) shown.push_back(line);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"value: true", "value: 2", "log: Trackable Card_Torvin found",
                                               "value: Torvin's business card", "log: Trackable Card_Torvin lost",
                                               "log: Trackable Card_Yorra found", "log: Trackable Card_Yorra lost",
                                               "value: Choose a printed piece to see it come alive"}));
}

TEST_F(ArScene, ABusinessCardPlaysItsClipAndFreesItsButtonsAfterTheDelay) {
    const auto lines = run(R"(track Card_Yorra 3
frames 1
get Card_Yorra/Canvas enabled
get Card_Yorra/Canvas/Button_Telephone interactable
seconds 2.1
get Card_Yorra/Canvas/Button_Telephone interactable
get Card_Yorra/Animation BakedClip.frame
seconds 0.25
get Card_Yorra/Animation BakedClip.frame
seconds 0.25
get Card_Yorra/Animation BakedClip.frame
track Card_Yorra 0
frames 1
get Card_Yorra/Canvas enabled
get Card_Yorra/Animation BakedClip.frame
)");
    EXPECT_THAT(lines, IsSupersetOf({"log: Trackable Card_Yorra found", "stat: Card_Yorra Loaded"}));
    const std::vector<std::string> tail(lines.end() - 10, lines.end());
    // At 8 fps the intro (frames 0-3) is over after half a second; the idle (4-7) then goes
    // round for as long as the card is seen, half a second a lap, instead of freezing. The
    // loss ends the sighting that the find began.
    EXPECT_EQ(tail, (std::vector<std::string>{"value: true", "value: false", "value: true", "value: 4", "value: 6",
                                              "value: 4", "log: Trackable Card_Yorra lost",
                                              "stat: Card_Yorra sighted for 2.62 s", "value: false", "value: 0"}));
}

TEST_F(ArScene, BrochuresOpenTheirVideosAndShowTheirModelsWhileTheFlyerRecordsNothing) {
    const auto lines = run(R"(get Brochure_Brisko/ModelHolder activeSelf
track Brochure_Brisko 2
track Flyer_None 2
frames 1
get Brochure_Brisko/ModelHolder activeSelf
get Brochure_Brisko/VideoSurface VideoTexturePlayer.fileName
track Brochure_Brisko 1
frames 1
get Brochure_Brisko/ModelHolder activeSelf
)");
    EXPECT_THAT(lines, IsSupersetOf({"value: false", "stat: Brochure_Brisko Loaded", "value: true",
                                     "value: content/video/brisko.mp4", "value: false"}));
    EXPECT_THAT(lines, Contains("log: Trackable Flyer_None found"));
    EXPECT_THAT(lines, Not(Contains("stat: Flyer_None Loaded")));
    EXPECT_THAT(lines, Not(Contains(::testing::HasSubstr("lost"))));
}

namespace {

velmora::Vec3 parsePosition(const std::string& line) {
    velmora::Vec3 v;
    EXPECT_EQ(std::sscanf(line.c_str(), "value: %f,%f,%f", &v.x, &v.y, &v.z), 3) << line;
    return v;
}

}  // namespace

// The burst reads at the coaster's own size: the pieces are thrown up and apart, fall back
// onto the print's table under gravity and lie there, a few centimetres out, until hidden.
TEST_F(ArScene, TheCoasterPiecesFlyApartAndLandOnThePrintBeforeTheyAreHidden) {
    std::string scenario = "frames 1\ntrack Coaster 3\n";
    for (const char* wait : {"seconds 6.1\n", "seconds 2.5\n"}) {
        scenario += wait;
        for (const char* q : {"Q1", "Q2", "Q3", "Q4"})
            scenario += std::string("get Coaster/ModelHolder/CoasterParts/") + q + " position\n";
    }
    const auto lines = run(scenario);
    ASSERT_GE(lines.size(), 8u);
    const std::vector<velmora::Vec3> rest{
        {0.125f, 0.067f, 0.131f}, {0.125f, 0.091f, 0.125f}, {0.125f, 0.091f, 0.125f}, {0.125f, 0.067f, 0.125f}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("Q" + std::to_string(i + 1));
        const velmora::Vec3 flying = parsePosition(lines[lines.size() - 8 + i]);
        const velmora::Vec3 landed = parsePosition(lines[lines.size() - 4 + i]);
        EXPECT_GT(flying.y, rest[i].y + 0.005f);  // thrown up
        const float out = std::hypot(landed.x - rest[i].x, landed.z - rest[i].z);
        EXPECT_GT(out, 0.04f);       // apart
        EXPECT_LT(out, 0.2f);        // and still by the print, in units where the coaster is 0.25 across
        EXPECT_GT(landed.y, 0.04f);  // on the table, not through it
        EXPECT_LT(landed.y, 0.12f);
    }
}
