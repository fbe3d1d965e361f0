/*
 * Scripts target statuses and steps the engine by hand to check what listeners, the backend's
 * target list and the sighting log receive. A test installs a scene, adds targets, sets a status
 * on the backend and then steps; the fixture's feed service runs in that step and carries the
 * status to the target. Order matters: a status set after the last step has not arrived yet, and
 * the number of steps decides how long a sighting lasts. A separate test checks the range of the
 * integer conversion.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/TargetFixture.h"
#include "platform/core/Error.h"
#include "platform/stats/TranscriptStats.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::ElementsAre;

namespace {

struct Heard final : TrackingListener {
    std::vector<std::pair<int, int>> changes;
    void OnTargetStatusChanged(TrackingStatus previous, TrackingStatus current) override {
        changes.emplace_back(static_cast<int>(previous), static_cast<int>(current));
    }
};

struct Scripted : ::testing::Test {
    Engine engine;
    ScriptedTrackerBackend backend;
    Tracker tracker{engine, backend};
    Heard heard;

    Scripted() {
        engine.addFrameService(Engine::Phase::Feed, [this] { tracker.feed(); });
    }
    // Runs before the members are destroyed, so the scene goes while heard, tracker and backend
    // still exist. Left to the engine, which is declared first and so destroyed last, it would
    // outlive them.
    ~Scripted() override { engine.scenes().unload(); }
    ImageTarget& target(Scene& scene, const std::string& name) {
        auto& t = scene.createRoot(name).addComponent<ImageTarget>();
        t.targetName = name;
        return t;
    }
};

}  // namespace

TEST_F(Scripted, ListenersHearTheirTargetsChangesOnTheNextFrameOnly) {
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "AR"));
    ImageTarget& card = target(scene, "Card_Torvin");
    target(scene, "Flyer_None");
    card.registerListener(heard);
    backend.set("Card_Torvin", TrackingStatus::Tracked);
    backend.set("Flyer_None", TrackingStatus::Detected);
    // Tracked is already set on the backend, yet only the pair from registering is here, as no
    // step has run.
    EXPECT_THAT(heard.changes, ElementsAre(std::pair{0, 0}));  // the registration report
    engine.step(kFrame);
    backend.set("Card_Torvin", TrackingStatus::Tracked);  // no change: nothing heard
    engine.step(kFrame);
    backend.set("Card_Torvin", TrackingStatus::Limited);
    engine.step(kFrame);
    // The later NoPose must still reach the target's own status, though this listener no longer
    // hears it.
    card.unregisterListener(heard);
    backend.set("Card_Torvin", TrackingStatus::NoPose);
    engine.step(kFrame);
    EXPECT_THAT(heard.changes, ElementsAre(std::pair{0, 0}, std::pair{0, 3}, std::pair{3, 1}));
    EXPECT_EQ(card.status(), TrackingStatus::NoPose);
    EXPECT_THAT(backend.targetNames(), ElementsAre("Card_Torvin", "Flyer_None"));
}

TEST_F(Scripted, ANewSceneHandsItsTargetsToTheBackend) {
    target(engine.scenes().install(std::make_unique<Scene>(engine, "AR")), "Card_Yorra");
    engine.step(kFrame);
    // Installing again replaces the first scene, so Card_Yorra must drop off the backend's list,
    // not merely be joined by Coaster.
    target(engine.scenes().install(std::make_unique<Scene>(engine, "AR")), "Coaster");
    engine.step(kFrame);
    EXPECT_THAT(backend.targetNames(), ElementsAre("Coaster"));
}

// A sighting spans every found status up to the first lost one; the oil painting's counts
// as any other's, and a scene that ends ends the sightings of its targets.
TEST_F(Scripted, RecordsEachSightingOnceWithHowLongItLasted) {
    std::vector<std::string> recorded;
    TranscriptStats stats([&](const std::string& line) { recorded.push_back(line); });
    engine.services().provide<Stats>(stats);
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "AR"));
    target(scene, "Card_Torvin");
    target(scene, "OilPainting");
    engine.step(kFrame);
    const auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) engine.step(kFrame);
    };
    using S = TrackingStatus;
    // Four found statuses of 30 frames make one sighting of 120 frames, logged as 2.00 s at 60
    // frames a second.
    for (const S s : {S::Detected, S::Tracked, S::ExtendedTracked, S::Tracked}) {
        backend.set("Card_Torvin", s);
        frames(30);
    }
    backend.set("Card_Torvin", S::Limited);
    frames(1);
    backend.set("Card_Torvin", S::NoPose);  // lost already: no second sighting
    backend.set("OilPainting", S::Tracked);
    frames(15);
    EXPECT_THAT(recorded, ElementsAre("Card_Torvin sighted for 2.00 s"));
    // OilPainting never gets a lost status: replacing the scene closes its sighting after 15
    // frames, 15 / 60 = 0.25 s.
    engine.scenes().install(std::make_unique<Scene>(engine, "AR"));
    frames(1);
    EXPECT_THAT(recorded, ElementsAre("Card_Torvin sighted for 2.00 s", "OilPainting sighted for 0.25 s"));
}

TEST(TrackingStatusFromInt, TakesZeroToFourOnly) {
    EXPECT_EQ(trackingStatusFromInt(4), TrackingStatus::ExtendedTracked);
    EXPECT_THROW(trackingStatusFromInt(5), Error);
    EXPECT_THROW(trackingStatusFromInt(-1), Error);
}
