#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/Probe.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::ElementsAre;

namespace {

struct LiveScene : ::testing::Test {
    Journal journal;  // outlives the engine, whose scene's components still write to it
    Engine engine;
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Test"));

    Probe& probe(SceneObject& object, std::string label) {
        return object.addComponent<Probe>(journal, std::move(label));
    }
};

}  // namespace

TEST_F(LiveScene, RunsTheLifecycleInOrderWithStartUpInTheNextFrame) {
    SceneObject& a = scene.createRoot("A");
    probe(a, "a");  // create and enable run at once (frame 0)
    engine.step(0.1);
    engine.step(0.1);
    a.setActive(false);
    engine.step(0.1);  // no frame step while inactive
    a.setActive(true);
    engine.step(0.1);  // start-up does not run twice
    engine.scenes().unload();
    EXPECT_THAT(journal.take(), ElementsAre("a:create@0", "a:enable@0", "a:start@1", "a:frame@1", "a:frame@2",
                                            "a:disable@2", "a:enable@3", "a:frame@4", "a:disable@4", "a:destroy@4"));
}

TEST_F(LiveScene, AComponentActivatedDuringAFrameStartsInTheNextFrame) {
    SceneObject& a = scene.createRoot("A");
    SceneObject& b = scene.createRoot("B");
    b.setActive(false);
    probe(b, "b");
    struct Activator : Component {
        SceneObject* target = nullptr;
        void onFrame() override { target->setActive(true); }
    };
    a.addComponent<Activator>().target = &b;
    engine.step(0.1);  // Activator starts and activates b in its frame step
    engine.step(0.1);
    EXPECT_THAT(journal.take(), ElementsAre("b:create@0", "b:enable@1", "b:start@2", "b:frame@2"));
}

// Components without a step of their own are left out of the frames by type; the stepping
// ones around them, inactive ones of a type whose others were left out included, step on.
TEST_F(LiveScene, OnlyComponentsWithAStepOfTheirOwnAreSteppedEachFrame) {
    struct Still : Component {};
    SceneObject& a = scene.createRoot("A");
    a.addComponent<Still>();
    probe(a, "a");
    a.addComponent<Still>();
    SceneObject& later = scene.createRoot("Later");
    later.setActive(false);
    later.addComponent<Still>();
    probe(later, "later");
    engine.step(0.1);
    engine.step(0.1);
    later.setActive(true);
    later.addComponent<Still>();  // attached after its type was left out
    engine.step(0.1);
    engine.step(0.1);
    EXPECT_THAT(journal.take(), ElementsAre("a:create@0", "a:enable@0", "later:create@0", "a:start@1", "a:frame@1",
                                            "a:frame@2", "later:enable@2", "later:start@3", "a:frame@3",
                                            "later:frame@3", "a:frame@4", "later:frame@4"));
}

TEST_F(LiveScene, DisablingAComponentIsSeparateFromItsObject) {
    SceneObject& parent = scene.createRoot("P");
    SceneObject& child = parent.createChild("C");
    Probe& p = probe(child, "c");
    p.setEnabled(false);
    parent.setActive(false);
    parent.setActive(true);  // disabled: no enabling although the object became active
    p.setEnabled(true);
    EXPECT_TRUE(p.isActiveAndEnabled());
    parent.setActive(false);
    EXPECT_FALSE(child.activeInHierarchy());
    EXPECT_TRUE(child.activeSelf());
    EXPECT_THAT(journal.take(), ElementsAre("c:create@0", "c:enable@0", "c:disable@0", "c:enable@0", "c:disable@0"));
}

TEST_F(LiveScene, AFailingFrameStepLogsOneLineAndTheFrameGoesOn) {
    std::vector<std::string> log;
    engine.log().addSink([&](std::string_view line) { log.emplace_back(line); });
    Probe& broken = probe(scene.createRoot("A"), "a");
    broken.throwInFrame = true;
    probe(scene.createRoot("B"), "b");
    engine.step(0.1);
    engine.step(0.1);
    EXPECT_THAT(log, ElementsAre("Probe per-frame step failed: frame step broke",
                                 "Probe per-frame step failed: frame step broke"));
    EXPECT_THAT(journal.take(), ::testing::Contains("b:frame@2"));
}

TEST(Lookups, FirstActiveSkipsInactiveObjectsWhileCollectAllAndFindInTreeDoNot) {
    Engine engine;
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Test"));
    SceneObject& root = scene.createRoot("Root");
    SceneObject& hidden = root.createChild("Hidden");
    SceneObject& shown = root.createChild("Shown");
    SceneObject& deep = hidden.createChild("Deep");
    Probe& inHidden = deep.addComponent<Probe>();
    Probe& inShown = shown.addComponent<Probe>();
    hidden.setActive(false);

    EXPECT_EQ(root.firstActive<Probe>(), &inShown);
    EXPECT_EQ(root.findInTree<Probe>(), &inHidden);
    EXPECT_THAT(root.collectAll<Probe>(), ElementsAre(&inHidden, &inShown));
    EXPECT_EQ(root.get<Probe>(), nullptr);
    EXPECT_EQ(shown.firstActive<Probe>(), &inShown);
    root.setActive(false);
    EXPECT_EQ(root.firstActive<Probe>(), nullptr);
}

TEST(Transforms, EulerAnglesTurnAboutZThenXThenY) {
    // (90, 90, 0): z does nothing, x takes +y to +z, then y takes +z to +x.
    const Vec3 v = Quat::euler({90, 90, 0}).rotate({0, 1, 0});
    EXPECT_NEAR(v.x, 1, 1e-6);
    EXPECT_NEAR(v.y, 0, 1e-6);
    EXPECT_NEAR(v.z, 0, 1e-6);
    // (0, 90, 90): z takes +x to +y first; y leaves +y alone.
    const Vec3 w = Quat::euler({0, 90, 90}).rotate({1, 0, 0});
    EXPECT_NEAR(w.x, 0, 1e-6);
    EXPECT_NEAR(w.y, 1, 1e-6);
    EXPECT_NEAR(w.z, 0, 1e-6);
}

// Chains of ancestors two and three levels up, each scaled, turned and moved; the expected
// world point is worked out by hand from the outermost ancestor inwards.
TEST(Transforms, WorldPositionFollowsTheWholeAncestorChain) {
    struct Level {
        Vec3 position, degrees, scale;
    };
    struct Case {
        const char* what;
        std::vector<Level> ancestors;  // outermost first
        Vec3 local, world;
    };
    const std::vector<Case> cases = {
        {"a scaled holder two levels up",
         {{{0, 1, 0}, {}, {0.4f, 0.4f, 0.4f}}, {{5, 0, 0}, {}, {1, 1, 1}}},
         {0, 10, 0},
         {2, 5, 0}},
        {"a turned grandparent, a scaled parent",
         {{{1, 0, 0}, {0, 0, 90}, {1, 1, 1}}, {{1, 0, 0}, {}, {2, 2, 2}}},
         {1, 0, 0},
         {1, 3, 0}},
        {"three levels: scale, turn about y, move",
         {{{0, 0, 0}, {}, {0.5f, 0.5f, 0.5f}}, {{2, 0, 0}, {0, 90, 0}, {1, 1, 1}}, {{0, 0, 4}, {}, {1, 1, 1}}},
         {0, 2, 0},
         {3, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Engine engine;
        Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Test"));
        SceneObject* parent = nullptr;
        for (const Level& level : c.ancestors) {
            SceneObject& o = parent ? parent->createChild("A") : scene.createRoot("A");
            o.transform.localPosition = level.position;
            o.setLocalEulerAngles(level.degrees);
            o.transform.localScale = level.scale;
            parent = &o;
        }
        SceneObject& child = parent->createChild("C");
        child.transform.localPosition = c.local;
        const Vec3 p = child.worldPosition();
        EXPECT_NEAR(p.x, c.world.x, 1e-5);
        EXPECT_NEAR(p.y, c.world.y, 1e-5);
        EXPECT_NEAR(p.z, c.world.z, 1e-5);
        // Writing a world position back gives the same local one.
        child.transform.localPosition = {};
        child.setWorldPosition(c.world);
        EXPECT_NEAR(child.transform.localPosition.x, c.local.x, 1e-4);
        EXPECT_NEAR(child.transform.localPosition.y, c.local.y, 1e-4);
        EXPECT_NEAR(child.transform.localPosition.z, c.local.z, 1e-4);
    }
}
