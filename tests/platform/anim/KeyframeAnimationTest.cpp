#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/anim/AnimationController.h"
#include "platform/anim/KeyframeAnimation.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"

using namespace velmora;
using ::testing::HasSubstr;

namespace {

struct Keyframes : ::testing::Test {
    std::vector<std::string> log;
    Engine engine;
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Test"));
    SceneObject& object = scene.createRoot("Fx");

    Keyframes() {
        engine.log().addSink([this](std::string_view line) { log.emplace_back(line); });
        object.setActive(false);  // keys are set before the first enabling, as a scene does
    }
    KeyframeAnimation& animation() {
        auto& a = object.addComponent<KeyframeAnimation>();
        a.times = {0, 1, 2};
        a.positions = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}};
        return a;
    }
};

}  // namespace

// Between keys the motion eases in and out; before the first and after the last key it holds
// them; a looping animation starts over after its last key.
TEST_F(Keyframes, EaseBetweenKeysAndHoldOrLoopAtTheEnds) {
    KeyframeAnimation& a = animation();
    struct Case {
        double seconds;
        bool loop;
        Vec3 expected;
    };
    for (const Case c : {Case{-1, false, {0, 0, 0}}, Case{0.25, false, {0.3125f, 0, 0}}, Case{0.5, false, {1, 0, 0}},
                         Case{1.5, false, {2, 2, 0}}, Case{7, false, {2, 4, 0}}, Case{2.5, true, {1, 0, 0}}}) {
        a.loop = c.loop;
        a.apply(c.seconds);
        const Vec3 p = object.transform.localPosition;
        EXPECT_NEAR(p.x, c.expected.x, 1e-5) << c.seconds;
        EXPECT_NEAR(p.y, c.expected.y, 1e-5) << c.seconds;
    }
}

// The coaster's case: while its controller is disabled the show places the model itself and
// the animation keeps off it; once enabled, the keys run from that moment.
TEST_F(Keyframes, OnAControllersObjectTheyPlayOnlyWhileTheControllerIsEnabledFromItsEnabling) {
    animation();
    auto& controller = object.addComponent<AnimationController>();
    controller.setEnabled(false);
    object.setActive(true);
    engine.step(0.5);
    object.transform.localPosition = {0, -3.5f, 0};
    engine.step(0.5);
    EXPECT_EQ(object.transform.localPosition, (Vec3{0, -3.5f, 0}));
    controller.setEnabled(true);
    engine.step(0.5);
    EXPECT_NEAR(object.transform.localPosition.x, 1, 1e-5);
}

// A model drawn away from its origin spins about its pivot, which stays where it is.
TEST_F(Keyframes, SpinTurnsAboutThePivot) {
    auto& a = object.addComponent<KeyframeAnimation>();
    a.times = {0};
    a.positions = {{0, 0, 0}};
    a.spin = {0, 90, 0};
    a.pivot = {1, 0, 0.5f};
    a.apply(1.0);
    const Transform& t = object.transform;
    const Vec3 pivotNow = t.localPosition + t.localRotation.rotate(a.pivot);
    EXPECT_NEAR(pivotNow.x, 1, 1e-5);
    EXPECT_NEAR(pivotNow.z, 0.5f, 1e-5);
    EXPECT_NEAR(t.localRotation.rotate({1, 0, 0}).z, -1, 1e-5);  // a quarter turn about y
}

TEST_F(Keyframes, KeysThatDoNotMatchTheirTimesAreOneLogLineNamingTheObject) {
    KeyframeAnimation& a = animation();
    a.scales = {{1, 1, 1}};
    object.setActive(true);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_THAT(log[0], HasSubstr("Fx"));
    EXPECT_THAT(log[0], HasSubstr("one entry per key time (3), not 1"));
}
