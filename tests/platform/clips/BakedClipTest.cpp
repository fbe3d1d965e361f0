/*
 * Tests playback of baked clips through a mesh renderer, and the parsing and cutting of the sheets
 * behind them. The fixture puts a clip with the "idle" sequence, sheet frames 4 to 7, on one
 * object and steps the engine by hand. Frames are checked both by number and by the red value the
 * renderer shows, so a clip that counts correctly but draws the wrong cell still fails. The
 * ClipSheet tests need no engine and call parse and cut directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "fixtures/TargetFixture.h"
#include "platform/core/Error.h"
#include "platform/core/WorkQueue.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

struct Clip : ::testing::Test {
    Engine engine;
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Clips"));
    SceneObject& object = scene.createRoot("Card");
    MeshRenderer& renderer = object.addComponent<MeshRenderer>();
    BakedClip& clip = object.addComponent<BakedClip>();

    Clip() {
        clip.clip = stripSheet();
        clip.sequence = "idle";
    }
    // Ends the scene in the destructor body, while the fixture's members all still exist; the
    // object, renderer and clip references must not be used after it.
    ~Clip() override { engine.scenes().unload(); }
    // Advances the engine clock, not clip frames: at 10 fps six of these steps move the clip by
    // one.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) engine.step(kFrame);
    }
    // Red channel of the shown frame: 30 * the frame's index in the sheet.
    [[nodiscard]] int shownRed() const { return renderer.drawnMaterial().texture("_MainTex")->pixels().rgba[0]; }
};

}  // namespace

TEST_F(Clip, FrameNumbersAreClampedIntoTheCurrentSequence) {
    // Numbers count from the start of the sheet, not of the sequence: 5 stays 5, while 0 and -3
    // rise to 4 and 99 drops to 7. The red check for frame 7 is 30 * 7 = 210.
    for (auto [asked, shown] : {std::pair{0, 4}, {5, 5}, {7, 7}, {99, 7}, {-3, 4}}) {
        clip.goToFrameAndStop(asked);
        EXPECT_EQ(clip.frame(), shown) << asked;
        EXPECT_EQ(shownRed(), 30 * shown) << asked;
    }
    clip.sequence = "";  // the first sequence
    clip.goToFrameAndStop(99);
    EXPECT_EQ(clip.frame(), 3);
}

TEST_F(Clip, PlaysAtItsFrameRateAndLoopsWithinItsSequence) {
    // Frame 0 lies before the sequence, so playing starts at 4.
    clip.goToFrameAndPlay(0);
    run(5);  // 10 fps on a 60 Hz clock: six frames of the clock per clip frame
    EXPECT_EQ(clip.frame(), 4);
    run(1);
    EXPECT_EQ(clip.frame(), 5);
    // Eighteen steps are three clip frames: 5 to 6, 6 to 7, then 7 back to 4.
    run(18);
    EXPECT_EQ(clip.frame(), 4);  // 7 wrapped round to the sequence's first frame
    EXPECT_EQ(shownRed(), 120);
}

TEST_F(Clip, WithoutLoopItStopsOnTheLastFrame) {
    clip.loop = false;
    clip.goToFrameAndPlay(6);
    // Thirty steps are worth five clip frames, though only one is left after frame 6. The surplus
    // must neither run past 7 nor wrap to 4.
    run(30);
    EXPECT_EQ(clip.frame(), 7);
    EXPECT_FALSE(clip.playing());
}

TEST_F(Clip, AStoppedClipStaysOnItsFrame) {
    clip.goToFrameAndStop(5);
    // Long enough for five clip frames if the clip were still playing.
    run(30);
    EXPECT_EQ(clip.frame(), 5);
}

TEST_F(Clip, ASequenceWithThenPlaysOnIntoItWhileJumpsStayInTheCurrentOne) {
    Pixels pixels{4, 1, std::vector<std::uint8_t>(4 * 4, 255)};
    auto image = std::make_shared<Texture>("card.png", std::move(pixels));
    // The sheet has a two-frame intro that hands over to a looping idle. The image callback
    // ignores the requested name and returns the texture made above.
    clip.clip = std::make_shared<const ClipSheet>(ClipSheet::parse(
        "card.json",
        R"({"image": "card.png", "fps": 10, "frames": [[0,0,1,1],[1,0,1,1],[2,0,1,1],[3,0,1,1]],
            "sequences": [{"name": "intro", "first": 0, "last": 1, "then": "idle"},
                          {"name": "idle", "first": 2, "last": 3}]})",
        [&](const std::string&) { return image; }));
    clip.sequence = "intro";
    clip.goToFrameAndPlay(0);
    std::vector<int> frames;
    for (int i = 0; i < 5; ++i) {
        // One clip frame per round, so the list records each frame as it is reached.
        run(6);
        frames.push_back(clip.frame());
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 2, 3}));  // intro once, then idle looping
    // By now idle is playing, yet the jump is clamped to intro's range of 0 to 1; clamped to idle
    // it would have landed on 2.
    clip.goToFrameAndStop(0);
    EXPECT_EQ(clip.frame(), 0);  // a jump lands in the intro again
    // A "then" that names no sequence in the sheet is refused while parsing, before anything
    // plays.
    EXPECT_THROW(ClipSheet::parse("bad.json",
                                  R"({"image": "card.png", "frames": [[0,0,1,1]],
                                      "sequences": [{"name": "a", "first": 0, "last": 0, "then": "b"}]})",
                                  [&](const std::string&) { return image; }),
                 Error);
}

// The frame loop does not wait for a sheet that its decoding thread is still working on:
// the jump lands at once and the frame is shown once the sheet is in.
TEST_F(Clip, AJumpWhileTheSheetDecodesOnItsThreadIsShownOnceTheSheetIsIn) {
    WorkQueue queue(WorkQueue::Mode::Thread);
    // `started` reports that the decoder is running and `release` lets it finish, so the test
    // controls both ends of the decoding without sleeping. A promise can be set only once, so the
    // decoder must run a single time.
    std::promise<void> started, release;
    // share() turns the move-only future into one that can be copied along with the lambda.
    auto sheet = std::make_shared<Texture>("strip.png", [&started, go = release.get_future().share()] {
        started.set_value();
        go.wait();
        return stripPixels();
    });
    clip.clip = stripSheet(sheet);
    sheet->decodeAhead(queue);
    // Without this wait the checks below might run before the thread had begun decoding, and would
    // not show what happens in the middle of it.
    started.get_future().wait();

    clip.goToFrameAndStop(5);
    run(3);
    EXPECT_EQ(clip.frame(), 5);
    EXPECT_EQ(clip.frameTexture(), nullptr);

    release.set_value();
    // Keeps stepping the engine until the texture appears, since the thread finishes at an
    // unpredictable moment. The ten-second limit makes a stuck decode fail at the assertion below
    // instead of looping forever.
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !clip.frameTexture() && std::chrono::steady_clock::now() < deadline;) {
        run(1);
    }
    ASSERT_NE(clip.frameTexture(), nullptr);
    // Frame 5 was asked for before the pixels existed and is the one shown: 30 * 5 = 150.
    EXPECT_EQ(shownRed(), 150);
}

TEST_F(Clip, AnUnknownSequenceOrAMissingSheetIsAnError) {
    // The sheet is still set here, so the first error comes from the sequence name alone; the
    // missing sheet is tried afterwards.
    clip.sequence = "outro";
    EXPECT_THROW(clip.goToFrameAndPlay(0), Error);
    clip.clip = nullptr;
    EXPECT_THROW(clip.goToFrameAndStop(0), Error);
}

TEST(ClipSheet, BadFilesAreRefusedWithTheirReason) {
    const auto image = [](const std::string&) {
        return std::make_shared<Texture>("x.png", Pixels{1, 1, {0, 0, 0, 0}});
    };
    // Pairs a faulty sheet with a fragment its error message must contain. 4294967296 is 2 to the
    // 32nd and would become 0 if cut down to 32 bits, so those cases show that large numbers are
    // refused instead of wrapping into valid ones.
    const std::pair<const char*, const char*> cases[] = {
        {"[]", "not a JSON object"},
        {R"({"frames": [[0,0,1,1]]})", "\"image\""},
        {R"({"image": "x.png", "frames": []})", "at least one frame"},
        {R"({"image": "x.png", "fps": 0, "frames": [[0,0,1,1]]})", "\"fps\""},
        {R"({"image": "x.png", "frames": [[0,0,1]]})", "frame 0 must be"},
        {R"({"image": "x.png", "frames": [[0,0,0,1]]})", "frame 0 has no area"},
        {R"({"image": "x.png", "frames": [[0,0,1,1]], "sequences": [{"name": "a", "first": 0, "last": 1}]})",
         "sequence 0 must run forwards"},
        {R"({"image": "x.png", "frames": [[0,0,1,1]], "sequences": [{"name": "a"}]})", "sequence 0 must be"},
        {R"({"image": "x.png", "fps": 1e300, "frames": [[0,0,1,1]]})", "\"fps\" must be above 0 and at most 1000"},
        {R"({"image": "x.png", "frames": [[4294967296,0,1,1]]})", "frame 0 must be a whole number from"},
        {R"({"image": "x.png", "frames": [[0,0,1,1]], "sequences": [{"name": "a", "first": 0, "last": 4294967296}]})",
         "sequence 0 must be a whole number from"},
    };
    for (auto [text, reason] : cases) {
        try {
            ClipSheet::parse("bad.json", text, image);
            ADD_FAILURE() << text;
        } catch (const Error& e) {
            // Looks for a fragment, so the rest of the message can change without breaking the
            // test.
            EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
        }
    }
}

// Edges are summed wide: x + width past int would otherwise wrap below the sheet's width.
TEST(ClipSheet, AFrameOutsideItsSheetIsAnErrorWhenCut) {
    // Parsing accepts all five frames although the sheet is only 2 by 1 pixels; bounds are checked
    // when a frame is cut. Frame 0 is one row too tall. For frame 1, 2147483647 + 1 would wrap to
    // a negative number in 32 bits and seem to fit.
    const auto sheet = ClipSheet::parse(
        "big.json",
        R"({"image": "x.png", "frames": [[0,0,2,2], [2147483647,0,1,1], [0,2147483647,1,1], [1,1,2147483647,1], [0,0,1,1]]})",
        [](auto&) {
            return std::make_shared<Texture>("x.png", Pixels{2, 1, std::vector<std::uint8_t>(8, 7)});
        });
    for (int frame = 0; frame < 4; ++frame) EXPECT_THROW(sheet.cut(frame), Error) << frame;
    // The last frame does fit, which shows that the errors above come from the bounds and not from
    // the sheet as a whole.
    EXPECT_EQ(sheet.cut(4).rgba, (std::vector<std::uint8_t>{7, 7, 7, 7}));
}
