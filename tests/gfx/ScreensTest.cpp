#include <gtest/gtest.h>

#include <sstream>

#include "GfxFixture.h"
#include "app/App.h"
#include "app/Runner.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/SceneRenderer.h"

using namespace velmora;
using namespace velmora::testing;

// The app's main screens, from the scenario that also makes the README's pictures: each
// `screenshot NAME` is compared with tests/gfx/golden/NAME.png. A change to a scene's look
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
    runner.addCommand("screenshot", [&](const std::string& name) {
        renderer.draw(app.engine().scenes().current());
        EXPECT_TRUE(matchesGolden(renderer.readPixels(), name));
        taken.push_back(name);
    });
    ASSERT_EQ(runner.runFile(VELMORA_SOURCE_DIR "/docs/screens/screens.txt"), 0) << out.str();
    EXPECT_EQ(taken, (std::vector<std::string>{"menu", "latest-news", "article", "contact-form", "no-internet",
                                               "ar-green-screen", "ar-business-card"}));
}
