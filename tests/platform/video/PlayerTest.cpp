/*
 * Drives the two video player components through a real engine, one fixed step at a time, and
 * reads back what reached the surface's material. Surface builds the scene around a given video
 * service and collects log lines; one fixture plugs in the FFmpeg backend and the other a
 * generated one with a set opening delay. A test gives an order to the player, runs a number of
 * steps and works out which frame must be showing, so the step counts are exact. The last test
 * leaves the engine out and opens and releases streams directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/render/Render.h"
#include "platform/video/FfmpegVideo.h"
#include "platform/video/GeneratedVideo.h"
#include "platform/video/VideoPlayer.h"
#include "platform/video/VideoTexturePlayer.h"

using namespace velmora;
using ::testing::ElementsAre;
using State = VideoTexturePlayer::State;

namespace {

// One step is as long as one frame of a 30-a-second clip, so while a video plays, run(n) moves it
// on by n frames.
constexpr double kFrame = 1.0 / 30;

// A surface with a player on it; the service decides where frames come from.
template <class Player>
struct Surface {
    Engine engine;
    std::vector<std::string> lines;
    MeshRenderer* renderer = nullptr;
    Player* player = nullptr;

    explicit Surface(VideoService& video) {
        engine.services().provide<VideoService>(video);
        // The sink keeps a pointer to this Surface and writes into its lines, so a Surface has to
        // stay where it was built.
        engine.log().addSink([this](std::string_view line) { lines.emplace_back(line); });
        Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Video"));
        SceneObject& object = scene.createRoot("Screen");
        renderer = &object.addComponent<MeshRenderer>();
        player = &object.addComponent<Player>();
    }
    // Unloads the scene while the engine and the collected lines are still alive, since members
    // are destroyed after this body has run.
    ~Surface() { engine.scenes().unload(); }

    void run(int frames) {
        for (int i = 0; i < frames; ++i) engine.step(kFrame);
    }
    // Reads from the renderer's material rather than from the player, so a texture that was made
    // but never put on the surface is noticed.
    [[nodiscard]] TexturePtr shown() const { return renderer->material().texture("_MainTex"); }
};

// The real backend on the committed clips, waiting for each frame so that the frame
// shown follows the fixed clock.
struct RealVideo : ::testing::Test, Surface<VideoTexturePlayer> {
    FfmpegVideoService ffmpeg{{.dataDir = VELMORA_SOURCE_DIR, .waitForFrames = true}};
    RealVideo() : Surface(ffmpeg) {
        player->fileName = "content/video/ramp.mp4";
        player->targetRenderer = renderer;
        run(1);  // start-up
    }
    // The ramp frame on the surface, told by its red channel (8 per frame).
    [[nodiscard]] int frameOnSurface() const {
        // Gives -1 when there is no texture, which no real frame number can equal. Adding 4 before
        // dividing rounds to the nearest frame: for frame 5 the exact red is 40, and anything from
        // 36 to 43 still reads as 5.
        const TexturePtr texture = shown();
        if (!texture) return -1;
        return (texture->pixels().rgba[(24 * 64 + 32) * 4] + 4) / 8;
    }
};

}  // namespace

TEST_F(RealVideo, PlayOpensTheFileAndShowsTheFrameDueOnTheClock) {
    player->play();
    EXPECT_EQ(player->state(), State::Opening);
    // The step that finishes opening also shows frame 0, so n steps after play() the surface holds
    // frame n - 1.
    run(1);
    EXPECT_EQ(player->state(), State::Playing);
    EXPECT_EQ(shown(), player->texture());
    EXPECT_EQ(frameOnSurface(), 0);
    const auto version = player->texture()->version();
    run(5);
    EXPECT_EQ(frameOnSurface(), 5);
    // The version goes up once per new frame, so five steps mean five updates of the same texture.
    EXPECT_EQ(player->texture()->version(), version + 5);
    player->play();  // playing carries on
    run(1);
    EXPECT_EQ(frameOnSurface(), 6);
}

TEST_F(RealVideo, PauseHoldsTheFrameAndPlayResumesIt) {
    player->play();
    // Four steps reach frame 3. The ten paused steps must not count towards the video's clock, so
    // two more after resuming give frame 5, not 15.
    run(4);
    player->pause();
    EXPECT_EQ(player->state(), State::Paused);
    run(10);
    EXPECT_EQ(frameOnSurface(), 3);
    player->play();
    EXPECT_EQ(player->state(), State::Playing);
    run(2);
    EXPECT_EQ(frameOnSurface(), 5);
}

TEST_F(RealVideo, StopRewindsAndPlayOpensTheFileAgainFromTheStart) {
    player->play();
    run(11);
    player->stop();
    EXPECT_EQ(player->state(), State::Stopped);
    run(3);
    EXPECT_EQ(frameOnSurface(), 10);  // the last frame stays until the texture goes
    // Unlike play() after a pause, play() after a stop passes through Opening again and begins at
    // frame 0.
    player->play();
    EXPECT_EQ(player->state(), State::Opening);
    run(1);
    EXPECT_EQ(player->state(), State::Playing);
    EXPECT_EQ(frameOnSurface(), 0);
}

TEST_F(RealVideo, TheEndOfTheVideoIsAtEndAndPlayStartsItAgain) {
    player->play();
    // Thirty steps reach frame 29, the last; the other five run past the end, where that frame
    // must stay on the surface.
    run(35);
    EXPECT_EQ(player->state(), State::AtEnd);
    EXPECT_EQ(frameOnSurface(), 29);
    player->play();
    // The same count as a first start: the first step shows frame 0 and the next two lead to frame
    // 2.
    run(3);
    EXPECT_EQ(player->state(), State::Playing);
    EXPECT_EQ(frameOnSurface(), 2);
}

TEST_F(RealVideo, ALoopingPlayerGoesRoundAgain) {
    player->loop = true;
    player->play();
    // One step opens and shows frame 0, thirty go once round to frame 0 again, and seven more
    // reach frame 7.
    run(1 + 30 + 7);
    EXPECT_EQ(player->state(), State::Playing);
    EXPECT_EQ(frameOnSurface(), 7);
}

TEST_F(RealVideo, UnloadReleasesTheVideoAndDeleteDropsTheTexture) {
    player->play();
    run(3);
    player->stop();
    // Unloading lets go of the video but leaves the texture, which needs its own call below; that
    // call must also clear it from the material.
    player->unload();
    EXPECT_EQ(player->state(), State::NotReady);
    ASSERT_TRUE(player->texture());
    player->deleteVideoTexture();
    EXPECT_FALSE(player->texture());
    EXPECT_FALSE(shown());
    player->play();  // a not-ready player opens its file again
    run(1);
    EXPECT_EQ(player->state(), State::Playing);
    EXPECT_EQ(frameOnSurface(), 0);
}

TEST_F(RealVideo, WithoutAFileNamePlayOpensNothing) {
    player->fileName.clear();
    player->play();
    run(2);
    EXPECT_EQ(player->state(), State::NotReady);
    EXPECT_FALSE(shown());
    // Having no file name is not treated as a failure, so nothing may be logged, unlike the
    // missing file in the next test.
    EXPECT_TRUE(lines.empty());
}

TEST_F(RealVideo, AMissingOrDamagedFileWritesOneLineAndStaysNotReady) {
    const auto dir = std::filesystem::path(VELMORA_BINARY_DIR) / "tests-video";
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "garbage.mp4", std::ios::binary) << std::string(4096, '\x5a');
    {
        // A clip cut short: its header promises frames whose data is missing.
        std::ifstream whole(std::string(VELMORA_SOURCE_DIR) + "/content/video/testsrc.mp4", std::ios::binary);
        // Only the first 3000 bytes are copied, enough for the file to be opened as a video but
        // not to give a frame.
        std::string head(3000, '\0');
        whole.read(head.data(), static_cast<std::streamsize>(head.size()));
        std::ofstream(dir / "cut.mp4", std::ios::binary) << head;
    }
    // The player's file names are relative to the service's data directory, so the build folder is
    // written as a path from there; the log line is expected to repeat that same name.
    const std::string build = std::filesystem::relative(dir, VELMORA_SOURCE_DIR).string();
    for (const std::string& name :
         {std::string("content/video/missing.mp4"), build + "/garbage.mp4", build + "/cut.mp4"}) {
        // Emptied for each file, so that the count below is that file's own. Three steps then show
        // that the failure is logged once and not again on later steps.
        lines.clear();
        player->fileName = name;
        player->play();
        run(3);
        EXPECT_EQ(player->state(), State::NotReady) << name;
        EXPECT_FALSE(shown()) << name;
        ASSERT_EQ(lines.size(), 1u) << name;
        EXPECT_THAT(lines[0], ::testing::StartsWith("VideoTexturePlayer: cannot open video " + name + ": "));
    }
    // The lines still held are those of the last name in the list, cut.mp4, which fails for want
    // of a frame.
    EXPECT_THAT(lines[0], ::testing::HasSubstr("no frame to show"));
}

TEST(VideoTexturePlayerStart, AutoPlayOpensAndPlaysAtStartUp) {
    GeneratedVideoService video;
    Surface<VideoTexturePlayer> s(video);
    s.player->fileName = "clip.mp4";
    s.player->autoPlay = true;
    s.run(2);  // start-up opens; the next frame shows
    EXPECT_EQ(s.player->state(), State::Playing);
    EXPECT_THAT(video.opened, ElementsAre("clip.mp4"));
}

// The engine's player on the generated backend: frame n is colourOf(n).
struct EnginePlayer : ::testing::Test, Surface<VideoPlayer> {
    // With two opening polls a prepared player needs two steps: the tests see it unprepared after
    // the first and ready after the second.
    GeneratedVideoService video{{.openingPolls = 2}};
    EnginePlayer() : Surface(video) {
        player->file = "content/video/painting.mp4";
        player->renderer = renderer;
        run(1);
    }
};

TEST_F(EnginePlayer, PreparingCompletesInALaterFrameWithTheFirstFrameShown) {
    player->prepare();
    EXPECT_FALSE(player->isPrepared());
    run(1);
    EXPECT_FALSE(player->isPrepared());
    run(1);
    EXPECT_TRUE(player->isPrepared());
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->frame(), 0);
    EXPECT_EQ(shown()->pixels().rgba[0], GeneratedVideoService::colourOf(0).r);
    // Steps taken after preparing must not move the video on until play() is called.
    run(5);
    EXPECT_EQ(player->frame(), 0);  // prepared, not playing
}

TEST_F(EnginePlayer, PlayAndPauseHoldTheFrameThenResume) {
    player->prepare();
    run(2);
    // No step runs between play() and pause(), so no video time passes and frame 0 is what must be
    // held.
    player->play();
    player->pause();  // shows and holds the current frame
    run(4);
    EXPECT_EQ(player->frame(), 0);
    player->play();
    EXPECT_TRUE(player->isPlaying());
    // Preparing has already shown frame 0, so here three steps give frame 3, where the other
    // player, which opens within its first step, would be at frame 2.
    run(3);
    EXPECT_EQ(player->frame(), 3);
    EXPECT_EQ(shown()->pixels().rgba[0], GeneratedVideoService::colourOf(3).r);
}

TEST_F(EnginePlayer, SetFrameBeforePreparingStartsThereAndStopReturnsToTheStart) {
    player->prepare();
    // Called while the file is still opening, yet the player must be ready after the usual two
    // steps, now at frame 1.
    player->setFrame(1);
    run(2);
    ASSERT_TRUE(player->isPrepared());
    EXPECT_EQ(player->frame(), 1);
    player->play();
    run(2);
    EXPECT_EQ(player->frame(), 3);
    player->stop();
    EXPECT_FALSE(player->isPrepared());
    EXPECT_FALSE(player->isPlaying());
    player->prepare();
    run(2);
    EXPECT_EQ(player->frame(), 0);
    // The file was opened three times, once more than the two prepare() calls account for.
    EXPECT_THAT(video.opened, ElementsAre(player->file, player->file, player->file));
}

TEST_F(EnginePlayer, PlayOnAnUnpreparedPlayerPlaysOnceItIsPrepared) {
    player->play();
    // The request to play is remembered, but isPlaying() stays false until the player is prepared;
    // two steps later both are true, and two more reach frame 2.
    EXPECT_FALSE(player->isPlaying());
    run(2);
    EXPECT_TRUE(player->isPrepared());
    EXPECT_TRUE(player->isPlaying());
    run(2);
    EXPECT_EQ(player->frame(), 2);
}

TEST_F(EnginePlayer, AtTheEndPlayStartsTheVideoAgain) {
    player->play();
    // Two steps prepare the player, and 95 are more than its 90 frames need, so it must have
    // stopped by itself on frame 89.
    run(2 + 95);  // 90 frames at 30 a second
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->frame(), 89);
    player->play();
    // Starting over takes two steps, as a first start does, and ends them on frame 0; after that
    // each step is one frame again.
    run(2);
    EXPECT_TRUE(player->isPlaying());
    EXPECT_EQ(player->frame(), 0);
    run(3);
    EXPECT_EQ(player->frame(), 3);
}

TEST_F(EnginePlayer, AFileThatFailsToOpenIsNeverPrepared) {
    // Makes the generated service report this file as not found, so no file on disk is involved.
    video.missing.insert(player->file);
    player->prepare();
    // Twice the steps that opening normally takes, so a late success or a second log line would
    // show.
    run(4);
    EXPECT_FALSE(player->isPrepared());
    EXPECT_THAT(lines,
                ElementsAre("VideoPlayer: cannot open video content/video/painting.mp4: No such file or directory"));
}

TEST(FfmpegStream, ReleasingAStreamThatDecodedAheadEndsItsThread) {
    // A queue of two frames is soon full for a longer clip, which brings the decoder to the
    // waiting state this test is about.
    FfmpegVideoService ffmpeg{{.dataDir = VELMORA_SOURCE_DIR, .queuedFrames = 2}};
    // Ten rounds let go of a stream straight after open() and ten after it has given a frame. The
    // stream is released as each round's scope ends, so a thread that did not finish would show as
    // a test that hangs.
    for (int round = 0; round < 20; ++round) {
        auto stream = ffmpeg.open("content/video/testsrc.mp4", 0, true);
        if (round % 2 == 0) continue;  // released while still opening
        while (stream->status() == VideoStream::Status::Opening) std::this_thread::yield();
        ASSERT_EQ(stream->status(), VideoStream::Status::Open);
        EXPECT_EQ(stream->info().width, 320);
        EXPECT_TRUE(stream->frameAt(0.0));
        // The decoder now waits on a full queue; releasing the stream must wake and join it.
    }
}
