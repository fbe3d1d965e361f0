/*
 * Plays runner scripts against a headless app and checks the pictures that come out. The first
 * test supplies its own screenshot command, which draws the current scene, compares it with a
 * golden picture and notes the name, so the script decides what is drawn and in which order. The
 * second uses the app's Screenshots command and looks at the folder it writes to.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "app/App.h"
#include "app/Runner.h"
#include "app/Screenshots.h"
#include "fixtures/GfxFixture.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/SceneRenderer.h"
#include "platform/image/ImageCodec.h"

using namespace velmora;
using namespace velmora::testing;

// The app's main screens, from the scenario that also makes the README's pictures: each
// `screenshot NAME` is compared with tests/platform/gfx/golden/NAME.png. A change to a scene's look
// shows here first; after checking the frames under build*/gfx-failures, VELMORA_UPDATE_GOLDEN=1
// takes the new look.
TEST(Screens, MatchTheGoldenPictures) {
    auto context = GlContext::headless();
    std::ostringstream out;
    Transcript transcript(out);
    App app(AppOptions{}, App::Mode::Headless, transcript.observers());
    RendererOptions options;
    options.dataDir = app.dataDir();
    SceneRenderer renderer(options);
    Runner runner(app, transcript, RunOptions{});
    std::vector<std::string> taken;
    // Added before the file runs, as the script calls it by name. EXPECT lets the script go on
    // after a mismatch, so one run can report several pictures.
    runner.addCommand("screenshot", [&](const std::string& name) {
        renderer.draw(app.engine().scenes().current());
        EXPECT_TRUE(matchesGolden(renderer.readPixels(), name));
        taken.push_back(name);
    });
    ASSERT_EQ(runner.runFile(VELMORA_SOURCE_DIR "/docs/screens/screens.txt"), 0) << out.str();
    // Without this list, a screenshot line dropped from the script would go unnoticed.
    EXPECT_EQ(taken, (std::vector<std::string>{"menu", "latest-news", "article", "contact-form", "contact-sent",
                                               "meet-the-team", "no-internet", "ar-no-camera", "ar-green-screen",
                                               "ar-3d-model", "ar-business-card", "ar-coaster-burst", "ar-loading"}));
}

TEST(Screens, TheRunnerWritesNamedPicturesOnlyIntoItsFolderAndOnlyWhenAsked) {
    const std::filesystem::path dir = std::filesystem::path(VELMORA_BINARY_DIR) / "gfx-screenshot-test";
    // A picture left by an earlier run would break both the exists check and the final count.
    std::filesystem::remove_all(dir);
    std::ostringstream out;
    Transcript transcript(out);
    App app(AppOptions{}, App::Mode::Headless, transcript.observers());
    {
        Runner runner(app, transcript, RunOptions{});
        // With an empty folder name the command still ends with 0 but writes nothing.
        Screenshots none(app, "");
        none.addTo(runner);
        EXPECT_EQ(runner.runText("load Menu\nscreenshot menu\n"), 0) << out.str();
        EXPECT_FALSE(std::filesystem::exists(dir));
    }
    Runner runner(app, transcript, RunOptions{});
    Screenshots shots(app, dir.string());
    shots.addTo(runner);
    EXPECT_EQ(runner.runText("screenshot menu.v2\n"), 0) << out.str();
    EXPECT_EQ(decodeImageFile((dir / "menu.v2.png").string()).width, 1080);
    for (const char* bad : {"../menu", "a/b", ".hidden", ""}) {
        EXPECT_EQ(runner.runText(std::string("screenshot ") + bad + "\n"), 2) << bad;
    }
    // The one entry is menu.v2.png; the refused names left neither file nor subfolder here.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}
