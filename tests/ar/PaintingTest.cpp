#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ar/TrackableEventHandlerOilPainting.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/render/Render.h"
#include "platform/tracking/ScriptedTrackerBackend.h"
#include "platform/tracking/Tracker.h"
#include "platform/ui/Widgets.h"
#include "platform/video/FfmpegVideo.h"
#include "platform/video/GeneratedVideo.h"
#include "platform/video/VideoPlayer.h"

using namespace velmora;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// A binary fraction, so that the fade's elapsed time sums exactly.
constexpr double kFrame = 0.125;

struct Painting : ::testing::Test {
    Engine engine;
    // One video frame per engine frame, so that frame numbers count frames of playing.
    GeneratedVideoService generated{{.info = {4, 2, 8.0, 90}, .openingPolls = 1}};
    ScriptedTrackerBackend backend;
    Tracker tracker{engine, backend};
    std::vector<std::string> lines;

    SceneObject* painting = nullptr;
    ImageTarget* image = nullptr;
    MeshRenderer* surface = nullptr;
    VideoPlayer* player = nullptr;
    Collider* frame = nullptr;
    Canvas* canvas = nullptr;
    std::vector<SceneObject*> lights;
    TrackableEventHandlerOilPainting* handler = nullptr;

    Painting() {
        engine.log().addSink([this](std::string_view line) { lines.emplace_back(line); });
        engine.addFrameService(Engine::Phase::Feed, [this] { tracker.feed(); });
    }
    ~Painting() override { engine.scenes().unload(); }

    // Builds the painting as the AR scene lists it and runs its start-up frame.
    void build(VideoService& videos, bool withTracker = true) {
        engine.services().provide<VideoService>(videos);
        Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "AR"));
        painting = &scene.createRoot("OilPainting");
        if (withTracker) {
            image = &painting->addComponent<ImageTarget>();
            image->targetName = "OilPainting";
        }
        for (int i = 1; i <= 5; ++i) lights.push_back(&scene.createRoot("Light" + std::to_string(i)));
        SceneObject& video = painting->createChild("Video");
        surface = &video.addComponent<MeshRenderer>();
        surface->color = {0.8f, 0.6f, 0.4f, 1.0f};
        player = &video.addComponent<VideoPlayer>();
        player->file = "content/video/painting.mp4";
        player->loop = true;
        player->renderer = surface;
        frame = &painting->createChild("Frame").addComponent<Collider>();
        canvas = &painting->createChild("Caption").addComponent<Canvas>();
        handler = &painting->addComponent<TrackableEventHandlerOilPainting>();
        handler->videoPlayer = player;
        handler->video = &video;
        handler->light_1 = lights[0];
        handler->light_2 = lights[1];
        handler->light_3 = lights[2];
        handler->light_4 = lights[3];
        handler->light_5 = lights[4];
        engine.step(kFrame);
    }

    void track(TrackingStatus status, double frameTime = kFrame) {
        backend.set("OilPainting", status);
        engine.step(frameTime);
    }
    // The alpha on the surface after each of `frames` frames.
    std::vector<float> alphas(int frames) {
        std::vector<float> out;
        for (int i = 0; i < frames; ++i) {
            engine.step(kFrame);
            out.push_back(alpha());
        }
        return out;
    }
    [[nodiscard]] float alpha() const { return surface->material().mainColor().a; }
    [[nodiscard]] std::vector<bool> lightsOn() const {
        std::vector<bool> on;
        for (SceneObject* l : lights) on.push_back(l->activeSelf());
        return on;
    }
    [[nodiscard]] bool contentEnabled() const { return surface->enabled() && frame->enabled() && canvas->enabled(); }
    [[nodiscard]] bool contentDisabled() const {
        return !surface->enabled() && !frame->enabled() && !canvas->enabled();
    }
};

// Once the fade runs, the applied alpha follows the seconds since it began, one frame late.
const std::vector<float> kFade{0, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f, 1.0f};

}  // namespace

TEST_F(Painting, StartUpHidesTheContentLightsEverythingAndMakesTheSurfaceTransparent) {
    build(generated);
    EXPECT_THAT(lightsOn(), ElementsAre(true, true, true, true, true));
    EXPECT_TRUE(contentDisabled());
    const Color c = surface->material().mainColor();
    EXPECT_EQ(c, (Color{0.8f, 0.6f, 0.4f, 0.0f}));
    EXPECT_THAT(generated.opened, ElementsAre("content/video/painting.mp4"));
    EXPECT_TRUE(lines.empty());  // the registration report writes no " lost"
    engine.step(kFrame);
    EXPECT_TRUE(player->isPrepared());
}

TEST_F(Painting, WithoutATrackerNothingIsSetUp) {
    build(generated, false);
    engine.step(kFrame);
    EXPECT_EQ(alpha(), 1.0f);
    EXPECT_TRUE(generated.opened.empty());
    EXPECT_THAT(lightsOn(), ElementsAre(true, true, true, true, true));
    EXPECT_TRUE(contentEnabled());
}

TEST_F(Painting, APreparedFindHoldsTheFrameAndFadesInStartingTheVideoAtHalfOpacity) {
    build(generated);
    engine.step(kFrame);  // prepared
    ASSERT_TRUE(player->isPrepared());
    track(TrackingStatus::Detected);
    EXPECT_THAT(lines, ElementsAre("Trackable OilPainting found"));
    EXPECT_THAT(lightsOn(), ElementsAre(true, false, false, false, false));
    EXPECT_TRUE(contentEnabled());
    EXPECT_EQ(alpha(), 0.0f);  // transparent in the frame of the find
    EXPECT_FALSE(player->isPlaying());

    std::vector<float> applied;
    std::vector<bool> playing;
    for (int i = 0; i < 12; ++i) {
        engine.step(kFrame);
        applied.push_back(alpha());
        playing.push_back(player->isPlaying());
    }
    std::vector<float> expected = kFade;
    expected.insert(expected.end(), {1.0f, 1.0f, 1.0f});  // the fade ended in the frame it reached 1.0
    EXPECT_THAT(applied, ElementsAreArray(expected));
    // The video starts in the first frame that applies 0.5, and only then moves.
    EXPECT_THAT(playing, ElementsAre(false, false, false, false, true, true, true, true, true, true, true, true));
    EXPECT_EQ(player->frame(), 7);
    EXPECT_EQ(surface->material().mainColor().r, 0.8f);
}

TEST_F(Painting, AnUnpreparedFindSeeksToFrameOneAndFadesFromTheFirstPreparedFrame) {
    GeneratedVideoService slow{{.info = {4, 2, 8.0, 90}, .openingPolls = 3}};
    build(slow);
    track(TrackingStatus::Tracked);  // the start-up's preparing is still under way
    EXPECT_FALSE(player->isPrepared());
    EXPECT_EQ(slow.opened.size(), 2u);  // seeking to frame 1 opened the video afresh
    EXPECT_TRUE(contentEnabled());

    std::vector<float> applied;
    int preparedAt = -1;
    for (int i = 0; i < 14; ++i) {
        engine.step(kFrame);
        if (preparedAt < 0 && player->isPrepared()) preparedAt = i;
        applied.push_back(alpha());
    }
    ASSERT_EQ(preparedAt, 2);
    std::vector<float> expected{0, 0, 0};  // waiting, then the prepared frame applies 0 and starts the fade
    expected.insert(expected.end(), kFade.begin(), kFade.end());
    expected.insert(expected.end(), {1.0f, 1.0f});
    EXPECT_THAT(applied, ElementsAreArray(expected));
}

TEST_F(Painting, TheVideoShowsFrameOneWhenAnUnpreparedFindGetsPrepared) {
    GeneratedVideoService slow{{.info = {4, 2, 8.0, 90}, .openingPolls = 3}};
    build(slow);
    track(TrackingStatus::Detected);
    while (!player->isPrepared()) engine.step(kFrame);
    EXPECT_EQ(player->frame(), 1);
    EXPECT_FALSE(player->isPlaying());
}

TEST_F(Painting, AnotherFoundStatusWhilePlayingPausesTheVideoAndFadesAgain) {
    build(generated);
    engine.step(kFrame);
    track(TrackingStatus::Detected);
    alphas(12);
    ASSERT_TRUE(player->isPlaying());
    const auto held = player->frame();

    track(TrackingStatus::Tracked);
    EXPECT_THAT(lines, ElementsAre("Trackable OilPainting found", "Trackable OilPainting found"));
    EXPECT_FALSE(player->isPlaying());
    const auto again = alphas(9);
    EXPECT_THAT(again, ElementsAreArray(kFade));
    EXPECT_TRUE(player->isPlaying());
    // Paused at the find, held while under half opacity, then four frames of playing.
    EXPECT_EQ(player->frame(), held + 1 + 4);
}

TEST_F(Painting, ALossDuringTheFadeKeepsTheLastColourAndTheNextFindFadesFromZero) {
    build(generated);
    engine.step(kFrame);
    track(TrackingStatus::Tracked);
    EXPECT_THAT(alphas(4), ElementsAre(0.0f, 0.125f, 0.25f, 0.375f));

    track(TrackingStatus::NoPose);
    EXPECT_EQ(lines.back(), "Trackable OilPainting lost");
    EXPECT_THAT(lightsOn(), ElementsAre(true, true, true, true, true));
    EXPECT_TRUE(contentDisabled());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_THAT(alphas(6), ElementsAre(0.375f, 0.375f, 0.375f, 0.375f, 0.375f, 0.375f));
    EXPECT_TRUE(player->isPrepared());  // prepared again for the next find
    EXPECT_EQ(player->frame(), 0);

    track(TrackingStatus::Detected);
    EXPECT_EQ(alpha(), 0.0f);
    EXPECT_THAT(alphas(9), ElementsAreArray(kFade));
}

TEST_F(Painting, ALongFramePastTheFadeLeavesItBelowOpaqueUntilTheNextLoss) {
    build(generated);
    engine.step(kFrame);
    track(TrackingStatus::Detected);
    EXPECT_THAT(alphas(7), ElementsAre(0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f));
    engine.step(0.5);  // elapsed 0.875 -> 1.375: the fade sequence ends without writing
    EXPECT_EQ(alpha(), 0.875f);
    EXPECT_THAT(alphas(5), ElementsAre(0.875f, 0.875f, 0.875f, 0.875f, 0.875f));
    EXPECT_TRUE(player->isPlaying());

    track(TrackingStatus::Limited);
    EXPECT_THAT(alphas(2), ElementsAre(0.875f, 0.875f));
}

TEST_F(Painting, NothingIsAppliedWhileThePlayerComponentIsDisabled) {
    build(generated);
    engine.step(kFrame);
    track(TrackingStatus::Detected);
    alphas(3);
    player->setEnabled(false);
    EXPECT_THAT(alphas(3), ElementsAre(0.25f, 0.25f, 0.25f));
    player->setEnabled(true);
    // The fade went on meanwhile; applying picks up where it stands.
    EXPECT_THAT(alphas(2), ElementsAre(0.75f, 0.875f));
}

// The real decoder under the same controller: once the fade passes half opacity the
// painting's video moves on the surface.
TEST_F(Painting, OnTheRealDecoderTheVideoMovesOnceTheFadeIsHalfWay) {
    FfmpegVideoService ffmpeg{{.dataDir = VELMORA_SOURCE_DIR, .waitForFrames = true}};
    build(ffmpeg);
    engine.step(kFrame);
    ASSERT_TRUE(player->isPrepared());
    const TexturePtr texture = surface->material().texture("_MainTex");
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 768);
    track(TrackingStatus::Detected);
    const auto version = texture->version();
    alphas(4);
    EXPECT_EQ(texture->version(), version);  // held on its frame below half opacity
    alphas(4);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_GT(texture->version(), version);
    EXPECT_EQ(player->frame(), 11);  // 0.375 s at 30 frames a second since it started
    EXPECT_THAT(lines, ElementsAre("Trackable OilPainting found"));
}
