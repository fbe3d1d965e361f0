/*
 * Drives a TrackableEventHandler through scripted tracking statuses and checks what a find and a
 * loss do to its content, log lines and recorded events. Tests mostly build the target for one
 * type, report a status, then let time run where a delay or a clip matters. The parameterised
 * suites cover status changes and target types as tables. The remaining tests pin down orders and
 * edge cases, such as overlapping waits, a missing path, tracker or player, and the order of
 * renderers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/TargetFixture.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using S = TrackingStatus;
using T = TargetType;

struct Handler : TargetFixture {};

}  // namespace

TEST_F(Handler, RegistrationHidesAndStopsEverythingBeforeTheFirstFrameWithoutALostLine) {
    build(T::ModelAndVideoStandard);
    EXPECT_TRUE(hidden());
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_FALSE(model->activeSelf());
    // Start-up alone must not open the video, even for a video type; the first opening belongs to
    // a find.
    EXPECT_EQ(player->state(), VideoTexturePlayer::State::NotReady);
    EXPECT_FALSE(player->autoPlay);
    EXPECT_THAT(video.opened, IsEmpty());
    EXPECT_EQ(linesContaining("lost"), 0);
    EXPECT_THAT(stats.events(), IsEmpty());
}

TEST_F(Handler, RegistrationOfAnAlreadyFoundTargetShowsItAtOnce) {
    target = &scene().createRoot("Early");
    image = &target->addComponent<ImageTarget>();
    image->targetName = "Card_Test";
    // The status has to be reported before the handler is added, so that the target is already
    // found when the handler registers.
    track(S::Tracked);
    auto& h = target->addComponent<TrackableEventHandler>();
    h.targetType = T::Misc;
    h.targetName = "Early";
    engine.step(kFrame);
    // The two names differ on purpose: the log line takes the image target's name, the event takes
    // the handler's own.
    EXPECT_THAT(lines, ElementsAre("Trackable Card_Test found"));
    EXPECT_THAT(stats.events(), ElementsAre("Early Loaded"));
}

TEST_F(Handler, AFindShowsPlaysAndHoldsTheButtonsBackForTheDelay) {
    build(T::Anim2DBusinessCard);
    track(S::Tracked);
    EXPECT_THAT(lines, ElementsAre("Trackable Card_Test found"));
    EXPECT_THAT(stats.events(), ElementsAre("Card_Test Loaded"));
    EXPECT_TRUE(shown());
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_TRUE(clip->playing());
    EXPECT_EQ(clip->frame(), 4);  // frame 0 clamped into the "idle" sequence
    EXPECT_TRUE(heldBack());
    // The checks bracket the end of the delay: 1.9 s after the find is still inside it, 1.9 + 0.2
    // = 2.1 s is past it.
    run(1.9);
    EXPECT_TRUE(heldBack());
    run(0.2);
    EXPECT_TRUE(interactable());
}

TEST_F(Handler, AChangeBetweenFoundStatusesRunsTheFoundStepsAgain) {
    build(T::Anim2DBusinessCard);
    track(S::Detected);
    run(1.5);  // clip has moved on, hold-back is nearly over
    // Without this guard the later check for frame 4 would also pass if the second find did not
    // rewind the clip.
    ASSERT_NE(clip->frame(), 4);
    track(S::Tracked);
    EXPECT_THAT(lines, ElementsAre("Trackable Card_Test found", "Trackable Card_Test found"));
    EXPECT_THAT(stats.events(), ElementsAre("Card_Test Loaded", "Card_Test Loaded"));
    EXPECT_EQ(audio.starts(sound), 2);
    EXPECT_EQ(clip->frame(), 4);
    EXPECT_TRUE(clip->playing());
    EXPECT_TRUE(heldBack());  // held back once more
}

// Each find starts its own wait and a loss cancels none. With finds at about 0 s and 1 s, the
// waits end at about 2 s and 3 s.
TEST_F(Handler, FoundLostFoundWithinTheDelayLetsTheFirstHoldBackEndFirst) {
    build(T::Anim2DBusinessCard);
    track(S::Tracked);
    run(0.5);
    track(S::NoPose);
    run(0.5);
    track(S::Tracked);
    EXPECT_TRUE(heldBack());
    run(1.0);  // 2.03 s after the first find: its wait is over, the second's is not
    EXPECT_TRUE(interactable());
    // One button is switched off by hand, because the buttons are already interactable and the end
    // of the second wait would otherwise leave no trace.
    buttons[0]->interactable = false;
    run(1.1);  // the second ends and sets its own collection again
    EXPECT_TRUE(interactable());
}

TEST_F(Handler, ALossHidesStopsAndRewindsButLeavesTheHoldBackRunning) {
    build(T::Anim2DBusinessCard);
    track(S::Tracked);
    run(0.5);
    track(S::NoPose);
    EXPECT_THAT(lines, ElementsAre("Trackable Card_Test found", "Trackable Card_Test lost"));
    EXPECT_TRUE(hidden());
    EXPECT_FALSE(sound->isPlaying());
    EXPECT_EQ(clip->frame(), 4);
    EXPECT_FALSE(clip->playing());
    EXPECT_THAT(stats.events(), ElementsAre("Card_Test Loaded"));
    EXPECT_TRUE(heldBack());
    // The wait counts from the find, not from the loss: 0.5 + 1.6 = 2.1 s, so the buttons are
    // freed while the content is hidden.
    run(1.6);
    EXPECT_TRUE(interactable());
}

struct StatusChange {
    S from;
    S to;
    bool lostLine;
};

class LostRule : public TargetFixture, public ::testing::WithParamInterface<StatusChange> {};

TEST_P(LostRule, EveryChangeIntoNoPoseOrLimitedHidesButOnlyTrackedToNoPoseSaysLost) {
    build(T::Misc);
    track(GetParam().from);
    // Limited does not count as found, so a case starting there has nothing shown to check first.
    if (isFound(GetParam().from)) {
        ASSERT_TRUE(shown());
    }
    // Drops the line written by the first status, so that the comparison below sees only what the
    // change itself writes.
    lines.clear();
    track(GetParam().to);
    EXPECT_TRUE(hidden());
    EXPECT_EQ(lines,
              GetParam().lostLine ? std::vector<std::string>{"Trackable Card_Test lost"} : std::vector<std::string>{});
}

// Limited hides the content just as NoPose does, but silently, even when it follows Tracked.
INSTANTIATE_TEST_SUITE_P(Changes, LostRule,
                         ::testing::Values(StatusChange{S::Tracked, S::NoPose, true},
                                           StatusChange{S::Tracked, S::Limited, false},
                                           StatusChange{S::Detected, S::NoPose, false},
                                           StatusChange{S::ExtendedTracked, S::NoPose, false},
                                           StatusChange{S::Limited, S::NoPose, false}));

// What a find of each type does, by the type's exact value.
struct TypeGroups {
    T type;
    bool event;
    const char* shader;  // the surface's, or the untouched default
    // One flag covers two effects: the clip plays and the buttons are held back.
    bool anim2D;
    // True where the model holder is hidden at start-up and after a loss; for other types it stays
    // active throughout.
    bool model;
};

class Groups : public TargetFixture, public ::testing::WithParamInterface<TypeGroups> {};

TEST_P(Groups, AFindShowsWhatTheTypeCallsFor) {
    const TypeGroups& g = GetParam();
    build(g.type);
    EXPECT_EQ(model->activeSelf(), !g.model);  // start-up hides the model holder of model types only
    track(S::Tracked);
    EXPECT_EQ(stats.events().size(), g.event ? 1u : 0u);
    // A changed shader marks a video type, so the same column also predicts whether a file is
    // opened.
    const bool playsVideo = std::string(g.shader) != "Unlit/Texture";
    EXPECT_EQ(video.opened.size(), playsVideo ? 1u : 0u);
    EXPECT_EQ(surface->material().shader, g.shader);
    EXPECT_EQ(clip->playing(), g.anim2D);
    EXPECT_EQ(heldBack(), g.anim2D);
    // Holds for every type: a find activates the holder of model types, and the others never had
    // theirs hidden.
    EXPECT_TRUE(model->activeSelf());
    track(S::NoPose);
    EXPECT_EQ(model->activeSelf(), !g.model);
}

INSTANTIATE_TEST_SUITE_P(
    Types, Groups,
    ::testing::Values(TypeGroups{T::None, false, "Unlit/Texture", false, false},
                      TypeGroups{T::VideoStandard, true, "Unlit/Transparent", false, false},
                      TypeGroups{T::VideoGreenscreen, true, "Unlit/Transparent Chroma", false, false},
                      TypeGroups{T::Anim2DBusinessCard, true, "Unlit/Texture", true, false},
                      TypeGroups{T::Anim2DAnimation, true, "Unlit/Texture", true, false},
                      TypeGroups{T::ModelAndVideoStandard, true, "Unlit/Transparent", false, true},
                      TypeGroups{T::ModelAndVideoGreenscreen, true, "Unlit/Transparent Chroma", false, true},
                      TypeGroups{T::Model, true, "Unlit/Texture", false, true},
                      TypeGroups{T::Misc, true, "Unlit/Texture", false, false}));

TEST_F(Handler, NoneRecordsNothingMiscRecordsOneAndBothOnlyShowAndHide) {
    for (T type : {T::None, T::Misc}) {
        SCOPED_TRACE(static_cast<int>(type));
        // Starts the record afresh, so that each pass counts only its own events.
        stats = TranscriptStats();
        build(type);
        track(S::Tracked);
        EXPECT_EQ(stats.events().size(), type == T::Misc ? 1u : 0u);
        EXPECT_TRUE(shown());
        EXPECT_TRUE(interactable());  // no hold-back
        EXPECT_TRUE(model->activeSelf());
        EXPECT_THAT(video.opened, IsEmpty());
        EXPECT_FALSE(clip->playing());
        EXPECT_EQ(surface->material().shader, "Unlit/Texture");
        track(S::NoPose);
        EXPECT_TRUE(model->activeSelf());  // not a model type
        freshScene();
    }
}

TEST_F(Handler, AnEmptyTargetNameGivesTheEventNameLoadedAlone) {
    build(T::Model, {.targetName = ""});
    track(S::Detected);
    // Name and suffix are joined untrimmed, so the suffix keeps its leading space.
    EXPECT_THAT(stats.events(), ElementsAre(" Loaded"));
    EXPECT_TRUE(model->activeSelf());
    track(S::NoPose);
    EXPECT_FALSE(model->activeSelf());
}

TEST_F(Handler, PlainVideoSetsTheSurfaceEvenWithoutAVideoToOpen) {
    build(T::VideoStandard, {.videoPath = ""});
    track(S::Tracked);
    EXPECT_THAT(video.opened, IsEmpty());
    EXPECT_EQ(player->fileName, "");
    const Material& m = surface->material();
    EXPECT_EQ(m.shader, "Unlit/Transparent");
    EXPECT_EQ(m.texture("_MainTex"), handler->VideoTextureBlack);
    // Only the surface may be changed; the model's renderer still has no material.
    EXPECT_EQ(modelRenderer->materialIfAny(), nullptr);
}

TEST_F(Handler, GreenScreenVideoOpensItsFileAndKeysTheSurface) {
    build(T::VideoGreenscreen);
    track(S::Tracked);
    EXPECT_THAT(video.opened, ElementsAre("content/ar/test.mp4"));
    EXPECT_EQ(player->state(), VideoTexturePlayer::State::Opening);
    // The reference is kept across the loss below, so the later shader check looks at the same
    // material.
    const Material& m = surface->material();
    EXPECT_EQ(m.shader, "Unlit/Transparent Chroma");
    EXPECT_EQ(m.color("_MaskCol"), (Color{0, 1, 0.2f, 1}));
    EXPECT_EQ(m.texture("_MainTex"), handler->VideoTextureGreen);
    EXPECT_FLOAT_EQ(m.floatValue("_Sensitivity"), 0.3f);
    EXPECT_FLOAT_EQ(m.floatValue("_Smooth"), 0.05f);

    track(S::NoPose);
    EXPECT_EQ(player->state(), VideoTexturePlayer::State::NotReady);
    EXPECT_EQ(player->texture(), nullptr);
    EXPECT_EQ(m.shader, "Unlit/Transparent Chroma");  // a loss leaves the material
    track(S::Tracked);                                // every find opens the video afresh
    EXPECT_THAT(video.opened, ElementsAre("content/ar/test.mp4", "content/ar/test.mp4"));
}

TEST_F(Handler, ModelAndVideoTypesShowTheModelBeforeLookingForTheVideoSurface) {
    for (bool modelFirst : {false, true}) {
        SCOPED_TRACE(modelFirst ? "model listed first" : "surface listed first");
        freshScene();
        build(T::ModelAndVideoStandard, {.modelFirst = modelFirst});
        // The model must start hidden, or the model-first pass would not show that the find
        // activates it before the search.
        ASSERT_FALSE(model->activeSelf());
        track(S::Tracked);
        EXPECT_TRUE(model->activeSelf());
        // The first active renderer is the surface unless the now active model precedes it.
        MeshRenderer* met = modelFirst ? modelRenderer : surface;
        MeshRenderer* other = modelFirst ? surface : modelRenderer;
        EXPECT_EQ(met->material().shader, "Unlit/Transparent");
        EXPECT_EQ(other->materialIfAny(), nullptr);
    }
}

TEST_F(Handler, WithoutATrackerItHearsNothingButStillPreparesItsContent) {
    build(T::ModelAndVideoGreenscreen, {.withTracker = false});
    EXPECT_FALSE(model->activeSelf());
    EXPECT_FALSE(player->autoPlay);
    EXPECT_TRUE(shown());  // never hidden: no report reached it
    // Unloading is part of the check: taking the handler down without a tracker must not write a
    // line either.
    engine.scenes().unload();
    EXPECT_THAT(lines, IsEmpty());
}

TEST_F(Handler, AVideoTypeWithoutAPlayerEndsItsStepWithOneErrorLine) {
    build(T::Misc);
    // This second handler gets no player. The first is Misc, so the error can only come from this
    // one.
    target->createChild("Second").addComponent<TrackableEventHandler>().targetType = T::VideoStandard;
    // No status is reported: the start-up frame alone brings the error out.
    engine.step(kFrame);
    EXPECT_EQ(linesContaining("the video-to-texture player of Target/Second is not set"), 1);
}
