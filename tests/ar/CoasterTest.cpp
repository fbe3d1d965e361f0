/*
 * Plays the coaster show frame by frame on a real engine and physics world and checks what happens
 * at which moment. The fixture loads a small scene whose witness components and audio output write
 * to one shared journal, stamped with the engine's clock. A test shows or hides the holder, or
 * switches the manager component, runs the clock to a chosen time and takes the journal, which
 * empties it for the next check. An undisturbed show rises 2 s after its start, bursts at 5.7 s
 * and puts the pieces away at 8.7 s; the tests that interrupt it expect these offsets from the new
 * start.
 */
#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ar/CoasterExplosion.h"
#include "ar/CoasterManager.h"
#include "platform/anim/AnimationController.h"
#include "platform/audio/AudioComponents.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/SceneManager.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsComponents.h"
#include "platform/render/RenderComponents.h"

using namespace velmora;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

namespace {

// What the show does, in order, stamped with the frame time: objects shown and hidden,
// the coaster's animation controller switched, sounds started.
struct Journal {
    std::vector<std::string> entries;
    Engine* engine = nullptr;
    void add(const std::string& what) {
        char stamp[32];
        // Three decimals make the stamps comparable as text: the frame at 5.7 s gives "5.700 "
        // even if the summed clock is a hair off.
        std::snprintf(stamp, sizeof stamp, "%.3f ", engine->time());
        entries.push_back(stamp + what);
    }
    // Leaves the journal empty, so an expectation sees just what was written since the last take.
    // Tests also call it to discard entries they don't care about.
    std::vector<std::string> take() { return std::exchange(entries, {}); }
};
// The registry creates the components from scene text, so they can't be handed a journal and reach
// it through this pointer. They use it without a check: it has to be set before a scene loads and
// stay set until that scene is unloaded.
Journal* gJournal = nullptr;

struct Witness : Component {
    void onEnable() override { gJournal->add(object().name() + " on"); }
    void onDisable() override { gJournal->add(object().name() + " off"); }
};
// Stands in for the coaster's AnimationController and is found when that base type is asked for.
// Its entries say "anim" instead of the object's name, to tell the controller being switched from
// the object being shown, which the Witness beside it reports.
struct WitnessedController : AnimationController {
    void onEnable() override {
        AnimationController::onEnable();
        gJournal->add("anim on");
    }
    void onDisable() override { gJournal->add("anim off"); }
    static void describe(TypeBuilder<WitnessedController>& t) { t.field("triggers", &AnimationController::triggers); }
};

struct RecordingAudio final : AudioOutput {
    void play(const void*, const AudioClip& clip) override {
        // Keeps what follows the last slash: content/coaster/Explode.wav is noted as "play
        // Explode.wav". A name without a slash stays whole, since rfind then gives npos and adding
        // 1 wraps to 0.
        gJournal->add("play " + clip.name.substr(clip.name.rfind('/') + 1));
    }
    void stop(const void*) override {}
    [[nodiscard]] bool isPlaying(const void*) const override { return false; }
};

// The coaster's objects as the AR scene holds them, under a model holder that the test
// shows and hides as the target controller would. Around the pieces: a floating body
// within reach, one out of reach, and a stand that collides but has no body.
constexpr const char* kScene = R"({"scene": "CoasterTest", "objects": [
  {"name": "ModelHolder", "active": false, "components": [
     {"type": "CoasterManager", "Coaster": "ModelHolder/CoasterModel", "CoasterParts": "ModelHolder/CoasterParts",
      "Q1": "ModelHolder/CoasterParts/Q1", "Q2": "ModelHolder/CoasterParts/Q2",
      "Q3": "ModelHolder/CoasterParts/Q3", "Q4": "ModelHolder/CoasterParts/Q4",
      "Logo": "ModelHolder/Logo", "AudioController": "ModelHolder/AudioController",
      "SpiralAnim": "ModelHolder/SpiralAnim", "ExplodeAnim": "ModelHolder/ExplodeAnim",
      "SparkleAnim": "ModelHolder/SparkleAnim", "CoasterRise": "content/coaster/CoasterRise.wav",
      "Explode": "content/coaster/Explode.wav", "Swoosh": "content/coaster/Swoosh.wav"}],
   "children": [
     {"name": "CoasterModel", "position": [0, 0.2, 0], "components": [
        {"type": "WitnessedController", "triggers": ["SpinCoaster"]}, {"type": "Witness"}]},
     {"name": "CoasterParts", "active": false, "components": [{"type": "Witness"}], "children": [
        {"name": "Q1", "position": [0.125, 0.067, 0.131], "rotation": [270, -90, 90], "components": [
           {"type": "MeshCollider", "mesh": "content/coaster/Q1.glb"}, {"type": "RigidBody"},
           {"type": "CoasterExplosion"}]},
        {"name": "Q2", "position": [0.125, 0.091, 0.125], "rotation": [-270, 90, -90], "components": [
           {"type": "MeshCollider", "mesh": "content/coaster/Q2.glb"}, {"type": "RigidBody"},
           {"type": "CoasterExplosion"}]},
        {"name": "Q3", "position": [0.125, 0.091, 0.125], "rotation": [-270, 0, 0], "components": [
           {"type": "MeshCollider", "mesh": "content/coaster/Q3.glb"}, {"type": "RigidBody"},
           {"type": "CoasterExplosion"}]},
        {"name": "Q4", "position": [0.125, 0.067, 0.125], "rotation": [-90, 0, 180], "components": [
           {"type": "MeshCollider", "mesh": "content/coaster/Q4.glb"}, {"type": "RigidBody"},
           {"type": "CoasterExplosion"}]}]},
     {"name": "Logo", "active": false, "components": [{"type": "Witness"}]},
     {"name": "AudioController", "components": [{"type": "AudioSource"}]},
     {"name": "SpiralAnim", "active": false, "components": [{"type": "Witness"}]},
     {"name": "ExplodeAnim", "active": false, "components": [{"type": "Witness"}]},
     {"name": "SparkleAnim", "active": false, "components": [{"type": "Witness"}]}]},
  {"name": "Near", "position": [0.125, 0.079, 0.7], "components": [
     {"type": "SphereCollider", "radius": 0.05}, {"type": "RigidBody", "useGravity": false}]},
  {"name": "Far", "position": [0.125, 0.079, 1.5], "components": [
     {"type": "SphereCollider", "radius": 0.05}, {"type": "RigidBody", "useGravity": false}]},
  {"name": "Stand", "position": [-0.3, 0.079, 0.125], "components": [
     {"type": "BoxCollider", "size": [0.1, 0.1, 0.1]}]}
]})";

// Member order matters: physics is built on engine, and members are destroyed in reverse, so the
// journal outlives the engine that may still write to it.
struct CoasterShow : ::testing::Test {
    Journal journal;
    Engine engine;
    PhysicsWorld physics{engine};
    RecordingAudio audio;
    ComponentRegistry registry;
    Assets assets{VELMORA_SOURCE_DIR, [](const std::string&) { return Pixels{}; }};
    Scene* scene = nullptr;
    SceneObject* holder = nullptr;
    CoasterManager* manager = nullptr;

    CoasterShow() {
        // Journal, clock, audio service and component types all have to be in place before the
        // scene text is loaded, because loading creates components by their type names and those
        // that come on write to the journal at once.
        gJournal = &journal;
        journal.engine = &engine;
        engine.services().provide<AudioOutput>(audio);
        registerAudioComponents(registry);
        registerPhysicsComponents(registry);
        registry.add<CoasterManager>();
        registry.add<CoasterExplosion>();
        registry.add<Witness>();
        registry.add<WitnessedController>();
        scene = &engine.scenes().install(loadSceneText(engine, {registry, assets}, kScene, "scenes/CoasterTest.json"));
        holder = scene->find("ModelHolder");
        manager = holder->get<CoasterManager>();
        // Drops whatever loading wrote, so a test starts from an empty journal.
        journal.take();
    }
    ~CoasterShow() override {
        // Unloading can switch off witnesses, which still write through gJournal, so the pointer
        // is cleared only afterwards.
        engine.scenes().unload();
        gJournal = nullptr;
    }

    // Also finds the pieces while CoasterParts is hidden; tests read their poses in that state.
    SceneObject& piece(int n) const { return *scene->find("ModelHolder/CoasterParts/Q" + std::to_string(n)); }
    RigidBody& body(const char* path) const { return *scene->find(path)->get<RigidBody>(); }
    AnimationController& controller() const {
        return *scene->find("ModelHolder/CoasterModel")->get<AnimationController>();
    }
    // Whole frames of 1/60 s until the clock reads `time`.
    void runUntil(double time) {
        while (engine.time() + 1e-9 < time) engine.step(1.0 / 60.0);
    }
};

// The full list for a burst with nothing left over from an earlier show, all in one frame and in
// this order. Tests where some objects are already shown or hidden spell out a shorter list, since
// setting a state that already holds writes no entry.
const std::vector<std::string> kExplosionStep(const char* at) {
    const std::string t = at;
    return {t + " ExplodeAnim on", t + " play Explode.wav", t + " SpiralAnim off",
            t + " anim off",       t + " CoasterModel off", t + " CoasterParts on",
            t + " Logo on",        t + " play Swoosh.wav",  t + " SparkleAnim on"};
}

}  // namespace

TEST_F(CoasterShow, LeftActiveItRisesAtTwoBurstsAtFivePointSevenAndTidiesUpAtEightPointSeven) {
    holder->setActive(true);
    // The coaster's controller is switched off before its object comes on with the holder.
    EXPECT_THAT(journal.take(), ElementsAre("0.000 SpiralAnim on", "0.000 CoasterModel on"));
    EXPECT_FALSE(controller().enabled());
    // One frame short of the rise, so the two checks together pin it to the exact frame. The times
    // used are whole numbers of frames: 2.0 s is 120, 5.7 s is 342 and 8.7 s is 522.
    runUntil(2.0 - 1.0 / 60);
    EXPECT_THAT(journal.take(), IsEmpty());
    runUntil(2.0);
    EXPECT_THAT(journal.take(), ElementsAre("2.000 anim on", "2.000 play CoasterRise.wav"));
    runUntil(5.7);
    EXPECT_THAT(journal.take(), ElementsAreArray(kExplosionStep("5.700")));
    EXPECT_EQ(scene->find("ModelHolder/CoasterModel")->transform.localPosition, (Vec3{0, -3.5f, 0}));
    runUntil(8.7);
    EXPECT_THAT(journal.take(), ElementsAre("8.700 CoasterParts off"));
    runUntil(12);
    EXPECT_THAT(journal.take(), IsEmpty());
    // What the show left shown stays so until the next show hides it at once; the coaster
    // comes back where the burst left it, and stands still until it rises.
    for (const char* name : {"Logo", "ExplodeAnim", "SparkleAnim"}) {
        EXPECT_TRUE(scene->find(std::string("ModelHolder/") + name)->activeSelf()) << name;
    }
    holder->setActive(false);
    journal.take();
    // The burst hid the coaster with its controller still enabled, so showing it again turns the
    // controller on for a moment before the manager switches it off. Logo, ExplodeAnim and
    // SparkleAnim write nothing, as they are hidden before their own turn to come on.
    holder->setActive(true);
    EXPECT_THAT(journal.take(),
                ElementsAre("12.000 SpiralAnim on", "12.000 anim on", "12.000 CoasterModel on", "12.000 anim off"));
    for (const char* name : {"Logo", "ExplodeAnim", "SparkleAnim"}) {
        EXPECT_FALSE(scene->find(std::string("ModelHolder/") + name)->activeSelf()) << name;
    }
    EXPECT_EQ(scene->find("ModelHolder/CoasterModel")->transform.localPosition, (Vec3{0, -3.5f, 0}));
}

// Losing the target during the wait ends that show; the next one rises once, on its own clock.
TEST_F(CoasterShow, HiddenAtOneSecondAndShownAgainItRisesOnceTwoSecondsLater) {
    holder->setActive(true);
    runUntil(1.0);
    holder->setActive(false);
    runUntil(1.5);
    holder->setActive(true);
    journal.take();
    // A wait surviving from the first show would add a rise at 2.0, within this span; the new one
    // is due at 1.5 + 2 = 3.5. The span ends before the burst at 7.2.
    runUntil(5.0);
    EXPECT_THAT(journal.take(), ElementsAre("3.500 anim on", "3.500 play CoasterRise.wav"));
}

// Disabling alone leaves the waiting init sequence running; the enabling stops it first.
TEST_F(CoasterShow, ReEnabledDuringTheWaitItStillRisesOnlyOnce) {
    holder->setActive(true);
    runUntil(1.0);
    manager->setEnabled(false);
    runUntil(1.5);
    manager->setEnabled(true);
    journal.take();
    runUntil(5.0);
    EXPECT_THAT(journal.take(), ElementsAre("3.500 anim on", "3.500 play CoasterRise.wav"));
}

// Two shows overlap here. The first has risen at 2.0, so its wait is over and enabling again no
// longer stops it: it bursts at 5.7 and tidies up at 8.7. The second starts at 4.5 and so rises at
// 6.5, bursts at 10.2 and tidies up at 13.2.
TEST_F(CoasterShow, ReEnabledDuringTheRiseTheFirstShowStillBurstsAndANewOneFollows) {
    holder->setActive(true);
    runUntil(4.0);
    manager->setEnabled(false);
    runUntil(4.5);
    journal.take();
    manager->setEnabled(true);
    // SpiralAnim and the coaster are still shown from the first show, so the running controller is
    // the only thing that changes.
    EXPECT_THAT(journal.take(), ElementsAre("4.500 anim off"));
    runUntil(5.7);
    // The first show's burst; the new show has already stopped the coaster's controller.
    EXPECT_THAT(journal.take(), ElementsAre("5.700 ExplodeAnim on", "5.700 play Explode.wav", "5.700 SpiralAnim off",
                                            "5.700 CoasterModel off", "5.700 CoasterParts on", "5.700 Logo on",
                                            "5.700 play Swoosh.wav", "5.700 SparkleAnim on"));
    runUntil(6.5);
    // The new show's rise, with its coaster hidden by that burst.
    EXPECT_THAT(journal.take(), ElementsAre("6.500 SpiralAnim on", "6.500 play CoasterRise.wav"));
    // The controller's own flag is set by the rise, yet no "anim on" was written because its
    // object is hidden.
    EXPECT_TRUE(controller().enabled());
    runUntil(8.7);
    EXPECT_THAT(journal.take(), ElementsAre("8.700 CoasterParts off"));
    runUntil(10.2);
    // Shorter than a full burst: ExplodeAnim, Logo and SparkleAnim are still on from 5.7 and the
    // coaster is still hidden. The parts do come on, because the first show's tidying hid them at
    // 8.7.
    EXPECT_THAT(journal.take(), ElementsAre("10.200 play Explode.wav", "10.200 SpiralAnim off",
                                            "10.200 CoasterParts on", "10.200 play Swoosh.wav"));
    runUntil(13.2);
    EXPECT_THAT(journal.take(), ElementsAre("13.200 CoasterParts off"));
    runUntil(20);
    EXPECT_THAT(journal.take(), IsEmpty());
}

// Hiding the holder ends the show even while the component is disabled: no burst follows.
TEST_F(CoasterShow, HiddenWhileDisabledTheShowStillEndsWhereItStands) {
    std::vector<std::string> log;
    engine.log().addSink([&](std::string_view line) { log.emplace_back(line); });
    holder->setActive(true);
    runUntil(3.0);
    manager->setEnabled(false);
    runUntil(4.0);
    holder->setActive(false);
    journal.take();
    // Runs past 5.7 and 8.7, when the hidden show would have burst and tidied up.
    runUntil(12.0);
    EXPECT_THAT(journal.take(), IsEmpty());
    EXPECT_THAT(log, IsEmpty());
    manager->setEnabled(true);
    holder->setActive(true);
    journal.take();
    // Stops one frame before the new burst at 17.7, so the list holds the rise alone.
    runUntil(12.0 + 5.7 - 1.0 / 60);
    EXPECT_THAT(journal.take(), ElementsAre("14.000 anim on", "14.000 play CoasterRise.wav"));
}

// Lost after the burst: the pieces stay out where they lie, are pushed again by the next
// show's burst and put back at its end.
TEST_F(CoasterShow, HiddenAfterTheBurstThePiecesWaitWhereTheyAreForTheNextShow) {
    holder->setActive(true);
    // 1.3 s after the burst and 1.7 s before the tidying, so the pieces are still out when the
    // holder is hidden.
    runUntil(7.0);
    std::vector<Vec3> scattered;
    for (int n = 1; n <= 4; ++n) scattered.push_back(piece(n).transform.localPosition);
    holder->setActive(false);
    runUntil(7.5);
    holder->setActive(true);
    EXPECT_TRUE(scene->find("ModelHolder/CoasterParts")->activeInHierarchy());
    runUntil(7.5 + 5.7 - 1.0 / 60);
    const float before = body("ModelHolder/CoasterParts/Q1").velocity().y;
    // Physics advances in fixed steps that need not match the frames, so the fall is worked out
    // from steps taken, not from elapsed time.
    const long long stepsBefore = physics.stepsTaken();
    for (int n = 1; n <= 4; ++n) {
        EXPECT_NE(piece(n).transform.localPosition, scattered[n - 1]);  // they went on falling
    }
    journal.take();
    runUntil(7.5 + 5.7 + 0.1);
    // No "CoasterParts on" here: the first show never reached its tidying, so the parts came back
    // with the holder.
    EXPECT_THAT(journal.take(), ElementsAre("13.200 ExplodeAnim on", "13.200 play Explode.wav", "13.200 SpiralAnim off",
                                            "13.200 anim off", "13.200 CoasterModel off", "13.200 Logo on",
                                            "13.200 play Swoosh.wav", "13.200 SparkleAnim on"));
    // Its own burst alone gives a falling Q1 about 2 m/s upwards.
    const float freeFall = before - 9.81f * physics.options().fixedStep * (physics.stepsTaken() - stepsBefore);
    // freeFall is the speed Q1 would have from gravity alone; the margin of 1.5 sits below the
    // expected push of about 2.
    EXPECT_GT(body("ModelHolder/CoasterParts/Q1").velocity().y, freeFall + 1.5f);
    runUntil(7.5 + 8.7);
    EXPECT_FALSE(scene->find("ModelHolder/CoasterParts")->activeSelf());
    EXPECT_EQ(piece(1).transform.localPosition, (Vec3{0.125f, 0.067f, 0.131f}));
}

struct RestPose {
    int piece;
    Vec3 position;
    Vec3 euler;
};
// Repeats the poses of Q1 to Q4 in kScene. They are compared exactly, so a change there has to be
// made here too.
const RestPose kRestPoses[] = {{1, {0.125f, 0.067f, 0.131f}, {270, -90, 90}},
                               {2, {0.125f, 0.091f, 0.125f}, {-270, 90, -90}},
                               {3, {0.125f, 0.091f, 0.125f}, {-270, 0, 0}},
                               {4, {0.125f, 0.067f, 0.125f}, {-90, 0, 180}}};

TEST_F(CoasterShow, AfterTheShowEveryPieceIsBackAtItsRestPoseAndStill) {
    // Read before the holder is first shown: the manager has to know the rest poses before a burst
    // can move the pieces. Index 3 is Q4, as the array counts from 0.
    EXPECT_EQ(manager->InitialPos1, kRestPoses[0].position);
    EXPECT_EQ(manager->InitialRot4, Quat::euler(kRestPoses[3].euler));
    holder->setActive(true);
    runUntil(8.0);
    for (const RestPose& rest : kRestPoses) {
        // Proves the pieces really left; otherwise the checks below would pass for pieces that
        // never moved.
        ASSERT_GT(piece(rest.piece).transform.localPosition.y, 1.0f) << "Q" << rest.piece << " flew";
    }
    runUntil(8.7);
    for (const RestPose& rest : kRestPoses) {
        const SceneObject& q = piece(rest.piece);
        EXPECT_EQ(q.transform.localPosition, rest.position) << "Q" << rest.piece;
        EXPECT_EQ(q.transform.localRotation, Quat::euler(rest.euler)) << "Q" << rest.piece;
        EXPECT_EQ(q.get<RigidBody>()->velocity(), (Vec3{})) << "Q" << rest.piece;
        EXPECT_EQ(q.get<RigidBody>()->angularVelocity(), (Vec3{})) << "Q" << rest.piece;
    }
    // Hidden, they stay put until the next burst shows them again at rest.
    runUntil(20.0);
    EXPECT_EQ(piece(1).transform.localPosition, kRestPoses[0].position);
}

// Near lies within a piece's reach, Far beyond it; Stand collides but has no body.
TEST_F(CoasterShow, TheBurstThrowsBodiesWithinReachOutwardAndUpTwiceInTheFirstShow) {
    std::vector<std::string> log;
    engine.log().addSink([&](std::string_view line) { log.emplace_back(line); });
    SceneObject& near = *scene->find("Near");
    const Vec3 nearStart = near.transform.localPosition;
    const Vec3 farStart = scene->find("Far")->transform.localPosition;
    // Makes sure the burst does meet a collider without a body: Stand is about 0.43 from Q1, well
    // within 1. The empty log below then shows that it is passed over without a message.
    ASSERT_THAT(physics.overlapSphere(piece(1).worldPosition(), 1), Contains(scene->find("Stand")->get<Collider>()));
    holder->setActive(true);
    runUntil(5.8);
    const Vec3 first = body("Near").velocity();
    EXPECT_GT(first.z, 0.5f);     // away from the pieces
    EXPECT_GT(first.y, first.z);  // and more upwards, from the centre taken lower
    // Near has the same x as the pieces' rest positions, 0.125, so the push has next to no
    // sideways part.
    EXPECT_NEAR(first.x, 0, 0.01f);
    // Far ignores gravity, so any speed at all would have come from the burst.
    EXPECT_EQ(body("Far").velocity(), (Vec3{}));
    EXPECT_EQ(scene->find("Far")->transform.localPosition, farStart);
    EXPECT_THAT(log, IsEmpty());

    // The next show starts its pieces already: only the show's own burst pushes them.
    runUntil(10.0);
    // Back at its start and at rest, Near meets the second burst at the same distance, which makes
    // the two speeds comparable. Both are read 0.1 s after their burst, at 5.8 and 15.8.
    near.transform.localPosition = nearStart;
    body("Near").setVelocity({});
    holder->setActive(false);
    holder->setActive(true);
    runUntil(10.0 + 5.8);
    const Vec3 later = body("Near").velocity();
    // The first show pushes twice, once from the pieces as they start and once from its own burst,
    // hence a ratio of 2.
    EXPECT_NEAR(first.y / later.y, 2.0f, 0.1f);
    EXPECT_NEAR(first.z / later.z, 2.0f, 0.1f);
    EXPECT_THAT(log, IsEmpty());
}
