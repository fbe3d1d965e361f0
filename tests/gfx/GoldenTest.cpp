/*
 * Draws the demo scene without a window and compares the frame with its stored picture. The GL
 * context and renderer are made once and shared by the suite, while each test gets its own engine
 * and scene files.
 */
#include <gtest/gtest.h>

#include "GfxFixture.h"
#include "platform/core/SceneManager.h"
#include "platform/gfx/GlContext.h"
#include "platform/gfx/SceneRenderer.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

struct Golden : ::testing::Test {
    static inline std::unique_ptr<GlContext> context;
    static inline std::unique_ptr<SceneRenderer> renderer;
    static void SetUpTestSuite() {
        context = GlContext::headless();
        RendererOptions options;
        options.dataDir = kGfxDir;
        renderer = std::make_unique<SceneRenderer>(options);
    }
    static void TearDownTestSuite() {
        // Reverse order of creation: the renderer is destroyed while its context still exists.
        renderer.reset();
        context.reset();
    }
    Engine engine;
    SceneFiles files;
};

}  // namespace

TEST_F(Golden, DemoMenu) {
    Scene& scene = files.load(engine, "Demo");
    engine.step(1.0 / 60);
    renderer->draw(scene);
    EXPECT_TRUE(matchesGolden(renderer->readPixels(), "demo-menu"));
}
