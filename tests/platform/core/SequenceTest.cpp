/*
 * Drives coroutine sequences and scene changes by stepping an Engine by hand, then compares exact
 * lists of recorded strings. The sequence tests share a fixture with one object and a component
 * whose coroutines record steps tagged with the frame number, so an expectation fixes both order
 * and timing. The scene tests make their own engine, give it a builder before the first load, and
 * check which scene is current as frames pass.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"

using namespace velmora;
using ::testing::ElementsAre;

namespace {

// Starts its routines on demand and notes each step with the frame it ran in.
class Runner : public Component {
public:
    std::vector<std::string> steps;
    AsyncHandle operation = std::make_shared<AsyncOperation>();

    Sequence framesThenSeconds() {
        note("first");
        co_await nextFrame();
        note("after-frame");
        co_await seconds(0.5);
        note("after-0.5s");
    }
    Sequence waitForOperation() {
        // The member is read when the coroutine gets here, which is inside startSequence, so a
        // test that wants a fresh operation must assign it before starting.
        co_await operation;
        note("operation-done");
    }
    // The name is taken by value because a coroutine keeps its own copy of such a parameter; a
    // reference would dangle once the caller's temporary string is gone after the first wait.
    Sequence forever(std::string name) {
        for (;;) {
            co_await nextFrame();
            note(name);
        }
    }
    Sequence deactivateSelf() {
        co_await nextFrame();
        object().setActive(false);
        // Deactivation cannot interrupt running code, so this line is still reached; the sequence
        // ends at the wait below.
        note("went-on-after-deactivating");
        co_await nextFrame();
        note("never");
    }
    Sequence failing() {
        co_await nextFrame();
        throw Error("sequence step broke");
    }

    // The frame is 0 until the first step, so "@0" marks code that ran inside startSequence
    // itself.
    void note(const std::string& what) { steps.push_back(what + "@" + std::to_string(engine().frame())); }
};

struct Sequences : ::testing::Test {
    // Members initialise in declaration order and each of the next three uses the one before it,
    // so the engine has to stay first.
    Engine engine;
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Test"));
    SceneObject& object = scene.createRoot("Owner");
    Runner& runner = object.addComponent<Runner>();
    std::vector<std::string> log;

    Sequences() {
        engine.log().addSink([this](std::string_view line) { log.emplace_back(line); });
    }
    void frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) engine.step(dt);
    }
};

}  // namespace

TEST_F(Sequences, FirstStepRunsInsideTheStartingCallThenFramesThenFrameTime) {
    runner.startSequence(runner.framesThenSeconds(), "framesThenSeconds");
    EXPECT_THAT(runner.steps, ElementsAre("first@0"));
    frames(7);  // 0.5 s from frame 1 at 0.1 s per frame: due at frame 6
    EXPECT_THAT(runner.steps, ElementsAre("first@0", "after-frame@1", "after-0.5s@6"));
}

TEST_F(Sequences, SecondsAreCountedOnTheFrameClockWithoutRoundingDrift) {
    runner.startSequence(runner.framesThenSeconds(), "framesThenSeconds");
    // Frame 1 ends the one-frame wait and frames 2 to 31 make up the half second. No spare frame
    // is stepped, so a sum of 1/60 landing just under 0.5 would fail the test.
    for (int i = 0; i < 31; ++i) engine.step(1.0 / 60.0);  // 30 frames of 1/60 after the first wait
    EXPECT_THAT(runner.steps, ElementsAre("first@0", "after-frame@1", "after-0.5s@31"));
}

TEST_F(Sequences, WaitsForAnAsynchronousOperationToFinish) {
    runner.startSequence(runner.waitForOperation(), "waitForOperation");
    frames(3);
    EXPECT_TRUE(runner.steps.empty());
    runner.operation->finish();
    // Finishing the operation between frames does not resume the waiter on the spot: the step is
    // tagged 4, not 3.
    frames(1);
    EXPECT_THAT(runner.steps, ElementsAre("operation-done@4"));
}

// Work a backend finishes in the frame's asynchronous phase goes on in that very frame, so
// a sequence that then waits one frame asks for its next work in the frame after.
TEST_F(Sequences, WorkFinishedInTheAsynchronousPhaseGoesOnInThatFrame) {
    int finishAt = 3;
    // The lambda holds finishAt by reference and looks up the runner's operation at each call, so
    // the later assignments aim it at frame 4 and the new operation.
    engine.addFrameService(Engine::Phase::Async, [&] {
        if (static_cast<int>(engine.frame()) == finishAt) runner.operation->finish();
    });
    runner.startSequence(runner.waitForOperation(), "waitForOperation");
    frames(3);
    EXPECT_THAT(runner.steps, ElementsAre("operation-done@3"));
    // Asked for and finished in the same frame: it goes on in that frame too.
    runner.operation = std::make_shared<AsyncOperation>();
    finishAt = 4;
    runner.startSequence(runner.waitForOperation(), "waitForOperation");
    frames(1);
    EXPECT_THAT(runner.steps, ElementsAre("operation-done@3", "operation-done@4"));
}

TEST_F(Sequences, DeactivatingTheObjectEndsThemButDisablingTheComponentDoesNot) {
    runner.startSequence(runner.forever("a"), "a");
    frames(1);
    runner.setEnabled(false);
    frames(1);
    EXPECT_THAT(runner.steps, ElementsAre("a@1", "a@2"));
    runner.setEnabled(true);
    // No frame passes between these two calls, so the sequence must end through the deactivation
    // itself; being active again by the next step does not bring it back.
    object.setActive(false);
    object.setActive(true);
    frames(2);
    EXPECT_THAT(runner.steps, ElementsAre("a@1", "a@2"));
}

TEST_F(Sequences, DeactivatingAnAncestorEndsThemToo) {
    SceneObject& child = object.createChild("Child");
    Runner& inner = child.addComponent<Runner>();
    inner.startSequence(inner.forever("inner"), "inner");
    // Only the parent is switched; the child's own flag is never touched. The inner sequence is
    // already suspended at its first wait, so a single surviving resume would leave an entry.
    object.setActive(false);
    object.setActive(true);
    frames(2);
    EXPECT_TRUE(inner.steps.empty());
}

TEST_F(Sequences, StopEndsOnlyTheNamedOne) {
    const SequenceId a = runner.startSequence(runner.forever("a"), "a");
    const SequenceId b = runner.startSequence(runner.forever("b"), "b");
    frames(1);
    runner.stopSequence(a);
    frames(1);
    EXPECT_FALSE(runner.isRunning(a));
    EXPECT_TRUE(runner.isRunning(b));
    // The match is ordered, so it also relies on sequences resuming in the order they were
    // started.
    EXPECT_THAT(runner.steps, ElementsAre("a@1", "b@1", "b@2"));
}

TEST_F(Sequences, ASequenceThatDeactivatesItsOwnObjectRunsOnToItsNextWaitOnly) {
    runner.startSequence(runner.deactivateSelf(), "deactivateSelf");
    frames(3);
    EXPECT_THAT(runner.steps, ElementsAre("went-on-after-deactivating@1"));
}

TEST_F(Sequences, AFailingStepLogsOneLineAndEndsThatSequenceOnly) {
    runner.startSequence(runner.failing(), "failing");
    runner.startSequence(runner.forever("other"), "other");
    frames(2);
    // The log line joins the component's type, the name given to startSequence and the error's
    // text. The other sequence was started second, and its entry for frame 1 shows that the
    // exception did not cut that frame short.
    EXPECT_THAT(log, ElementsAre("Runner.failing failed: sequence step broke"));
    EXPECT_THAT(runner.steps, ElementsAre("other@1", "other@2"));
}

TEST_F(Sequences, CannotStartOnAnInactiveObject) {
    object.setActive(false);
    EXPECT_THROW(runner.startSequence(runner.forever("x"), "x"), Error);
}

TEST(SceneReplacement, EndsTheOldSceneWithItsSequencesAndStartsTheNewOneFresh) {
    std::vector<std::string> events;  // outlives the engine, which still ends its scene
    std::vector<std::string> loaded;
    std::vector<std::string> log;
    Engine engine;
    struct Tracked : Component {
        // Null until the builder sets it right after addComponent, so onStart must not run inside
        // addComponent.
        std::vector<std::string>* events = nullptr;
        void onStart() override { events->push_back(object().scene().name() + ":start"); }
        void onDestroy() override { events->push_back(object().scene().name() + ":destroy"); }
    };
    engine.scenes().setBuilder([&](Engine& e, const std::string& name) {
        auto scene = std::make_unique<Scene>(e, name);
        scene->createRoot("Root").addComponent<Tracked>().events = &events;
        return scene;
    });
    // Position in this list is the build index: 0 is "One", 1 is "Two", and 7 below is out of
    // range.
    engine.scenes().setBuildOrder({"One", "Two"});
    engine.scenes().onLoaded([&](const std::string& name) { loaded.push_back(name); });
    engine.scenes().load("One");
    // This reference and the runner taken from it belong to scene One, so neither may be used once
    // Two has replaced it.
    Scene& first = engine.scenes().current();
    auto& runner = first.roots()[0]->addComponent<Runner>();
    runner.startSequence(runner.forever("old"), "old");
    engine.step(0.1);

    const AsyncHandle load = engine.scenes().loadAsync("Two");
    EXPECT_FALSE(load->isDone());
    engine.step(0.1);  // replaced in this frame's asynchronous phase
    EXPECT_TRUE(load->isDone());
    // One more step gives Two a whole frame of its own before the events are compared.
    engine.step(0.1);
    EXPECT_EQ(engine.scenes().current().name(), "Two");
    EXPECT_THAT(events, ElementsAre("One:start", "One:destroy", "Two:start"));
    EXPECT_THAT(loaded, ElementsAre("One", "Two"));

    // Attached only now, so that lines logged during the earlier loads cannot upset the exact
    // match below.
    engine.log().addSink([&](std::string_view line) { log.emplace_back(line); });
    engine.scenes().loadByIndex(7);
    engine.settle();
    EXPECT_EQ(engine.scenes().current().name(), "Two");
    EXPECT_THAT(log, ElementsAre("no scene has build index 7; the current scene stays"));
    engine.scenes().loadByIndex(0);
    engine.settle();
    EXPECT_EQ(engine.scenes().current().name(), "One");
}

TEST(SceneReplacement, AnAsynchronousLoadWaitsUntilTheScenesFilesAreInPlace) {
    Engine engine;
    engine.scenes().setBuilder([](Engine& e, const std::string& name) { return std::make_unique<Scene>(e, name); });
    std::vector<std::string> asked;
    bool fetched = false;
    engine.scenes().setReadiness([&](const std::string& name) {
        asked.push_back(name);
        return name != "Far" || fetched;
    });
    engine.scenes().load("Near");
    const AsyncHandle load = engine.scenes().loadAsync("Far");
    engine.step(0.1);
    engine.step(0.1);
    EXPECT_FALSE(load->isDone());
    EXPECT_EQ(engine.scenes().current().name(), "Near");  // runs on meanwhile
    fetched = true;
    engine.step(0.1);
    EXPECT_TRUE(load->isDone());
    EXPECT_EQ(engine.scenes().current().name(), "Far");
    // Three steps give three questions, all about "Far": an unready scene is asked about again,
    // and the direct load of "Near" does not consult the predicate.
    EXPECT_THAT(asked, ElementsAre("Far", "Far", "Far"));
}
