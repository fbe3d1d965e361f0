#include <gtest/gtest.h>

#include "ar/NoCameraScreen.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/tracking/HandTracking.h"
#include "platform/ui/Button.h"
#include "platform/ui/Widgets.h"

using namespace velmora;

namespace {

bool inside(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x - 0.01f && inner.y >= outer.y - 0.01f &&
           inner.x + inner.width <= outer.x + outer.width + 0.01f &&
           inner.y + inner.height <= outer.y + outer.height + 0.01f;
}

bool apart(const Rect& a, const Rect& b) {
    return a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
}

}  // namespace

// Whatever the number of pieces and the size of the screen, the drawer keeps below the
// stage, every piece lies inside the drawer without touching another, and the stage keeps
// most of what the heading and the drawer leave.
TEST(NoCameraLayout, TheDrawerNeverCoversTheStageAndItsPiecesNeverOverlap) {
    struct Screen {
        float width, height;
    };
    for (const Screen screen : {Screen{1080, 1920}, Screen{540, 960}}) {
        for (std::size_t pieces : {0u, 1u, 4u, 5u, 9u, 16u}) {
            SCOPED_TRACE(std::to_string(pieces) + " pieces at " + std::to_string(static_cast<int>(screen.width)));
            const NoCameraLayout l = layoutNoCamera(screen.width, screen.height, pieces);
            ASSERT_EQ(l.cells.size(), pieces);
            EXPECT_TRUE(apart(l.stage, l.drawer));
            EXPECT_TRUE(apart(l.stage, l.subline));
            EXPECT_GT(l.stage.height, screen.height * 0.35f);
            for (std::size_t i = 0; i < pieces; ++i) {
                EXPECT_TRUE(inside(l.cells[i].area, l.drawer)) << i;
                EXPECT_TRUE(inside(l.cells[i].thumb, l.cells[i].area)) << i;
                EXPECT_TRUE(inside(l.cells[i].badge, l.cells[i].thumb)) << i;
                for (std::size_t j = 0; j < i; ++j) EXPECT_TRUE(apart(l.cells[i].area, l.cells[j].area)) << i << j;
            }
        }
    }
}

namespace {

struct Hands final : HandTracking {
    bool camera = true;
    bool refused = false;
    int asked = 0;
    [[nodiscard]] bool active() const override { return !camera; }
    [[nodiscard]] bool keys() const override { return true; }
    void report(const std::string&, TrackingStatus, const TargetPose&) override {}
    [[nodiscard]] bool cameraRefused() const override { return refused; }
    void askForCamera() override { ++asked; }
};

}  // namespace

// With a camera the screen never shows, and the hint to point it at a print shows only
// while no target is found; without hand tracking at all (a test, a host without it)
// neither shows.
TEST(NoCameraScreen, WithACameraTheHintShowsWhileNothingIsFound) {
    Engine engine;
    Hands hands;
    engine.services().provide<HandTracking>(hands);
    engine.scenes().install(std::make_unique<Scene>(engine, "AR"));
    Scene& scene = engine.scenes().current();
    auto& target = scene.createRoot("Target").addComponent<ImageTarget>();
    target.targetName = "Card_Test";
    SceneObject& holder = scene.createRoot("NoCamera");
    auto& screen = holder.addComponent<NoCameraScreen>();
    screen.Screen = &holder.createChild("Screen");
    screen.PointHint = &holder.createChild("PointHint");
    screen.Screen->setActive(false);
    screen.PointHint->setActive(false);
    engine.step(1.0 / 60);
    engine.step(1.0 / 60);
    EXPECT_EQ(screen.shown(), NoCameraScreen::Shown::PointHint);
    EXPECT_TRUE(screen.PointHint->activeSelf());
    EXPECT_FALSE(screen.Screen->activeSelf());

    target.report(TrackingStatus::Tracked, {});
    engine.step(1.0 / 60);
    EXPECT_EQ(screen.shown(), NoCameraScreen::Shown::Nothing);
    EXPECT_FALSE(screen.PointHint->activeSelf());
    engine.scenes().unload();
}

// A camera the visitor turned off: the heading says so, the subline how to allow it, Try
// again stands in the drawer hint's place and asks for the camera; once the camera is
// merely missing the screen is the plain one again.
TEST(NoCameraScreen, ACameraTurnedOffIsSaidAndTryAgainAsksForItAgain) {
    Engine engine;
    Hands hands;
    hands.camera = false;
    hands.refused = true;
    engine.services().provide<HandTracking>(hands);
    engine.scenes().install(std::make_unique<Scene>(engine, "AR"));
    Scene& scene = engine.scenes().current();
    scene.createRoot("Target").addComponent<ImageTarget>().targetName = "Card_Test";
    SceneObject& holder = scene.createRoot("NoCamera");
    auto& screen = holder.addComponent<NoCameraScreen>();
    screen.Screen = &holder.createChild("Screen");
    const auto textOn = [&](const char* name, const char* text) {
        SceneObject& o = screen.Screen->createChild(name);
        o.addComponent<Text>().text = text;
        return &o;
    };
    screen.Heading = textOn("Heading", "No camera found");
    screen.Subline = textOn("Subline", "");
    screen.DrawerHint = textOn("DrawerHint", "Tap one");
    screen.TryAgain = &screen.Screen->createChild("TryAgain");
    screen.TryAgain->addComponent<Button>().onClick.list.push_back(
        {"NoCameraScreen.AskForCamera", [&screen] { screen.AskForCamera(); }});
    screen.TryAgain->setActive(false);
    screen.chooseText = "Choose a piece";
    screen.cameraOffText = "Camera access is off for this page";
    screen.cameraOffHint = "Allow it, then tap Try again";
    engine.step(1.0 / 60);
    engine.step(1.0 / 60);
    EXPECT_EQ(screen.shown(), NoCameraScreen::Shown::CameraOff);
    EXPECT_EQ(screen.Heading->get<Text>()->text, "Camera access is off for this page");
    EXPECT_EQ(screen.Subline->get<Text>()->text, "Allow it, then tap Try again");
    EXPECT_TRUE(screen.TryAgain->activeInHierarchy());
    EXPECT_FALSE(screen.DrawerHint->activeSelf());
    EXPECT_TRUE(screen.TryAgain->get<Button>()->press());
    EXPECT_EQ(hands.asked, 1);

    hands.refused = false;  // asked again, and no camera there after all
    engine.step(1.0 / 60);
    EXPECT_EQ(screen.shown(), NoCameraScreen::Shown::NoCamera);
    EXPECT_EQ(screen.Heading->get<Text>()->text, "No camera found");
    EXPECT_EQ(screen.Subline->get<Text>()->text, "Choose a piece");
    EXPECT_FALSE(screen.TryAgain->activeSelf());
    EXPECT_TRUE(screen.DrawerHint->activeSelf());
    engine.scenes().unload();
}
