/*
 * Runs the coaster show as a chain of timed sequences, each starting the next. InitAnim puts the
 * scene back to its opening state and waits, StartEffect raises the coaster and starts AnimDelay,
 * AnimDelay swaps the coaster for its pieces and bursts them, and HideParts hides the pieces and
 * puts them back. The steps share `source`, which must be set before the first sound. Only the id
 * of InitAnim is kept, so enabling again can stop that sequence but not the later ones.
 */
#include "ar/CoasterManager.h"

#include <array>

#include "ar/CoasterExplosion.h"
#include "platform/anim/AnimationController.h"
#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/SceneObject.h"

namespace velmora {

namespace {

// Seconds, each counted from the end of the step before: in an undisturbed show the burst comes
// about 2.0 + 3.7 = 5.7 s after enabling and the pieces are hidden at about 5.7 + 3.0 = 8.7 s.
constexpr double kRiseDelay = 2.0;
constexpr double kExplodeDelay = 3.7;
constexpr double kHideDelay = 3.0;
// Where the burst leaves the hidden coaster, and where later shows raise it from.
constexpr Vec3 kCoasterAfterBurst{0, -3.5f, 0};

}  // namespace

// The pieces' rest poses, fitted to their models; never read back from the pieces.
void CoasterManager::onCreate() {
    // Local poses: ResetPartPositions writes them to localPosition and localRotation, so they
    // count from each piece's parent.
    InitialPos1 = {0.125f, 0.067f, 0.131f};
    InitialPos2 = {0.125f, 0.091f, 0.125f};
    InitialPos3 = {0.125f, 0.091f, 0.125f};
    InitialPos4 = {0.125f, 0.067f, 0.125f};
    InitialRot1 = Quat::euler({270, -90, 90});
    InitialRot2 = Quat::euler({-270, 90, -90});
    InitialRot3 = Quat::euler({-270, 0, 0});
    InitialRot4 = Quat::euler({-90, 0, 180});
}

// Two init sequences never run side by side; a burst or hiding under way goes on.
void CoasterManager::onEnable() {
    // The id may still be the initial 0, or belong to a sequence that has already ended, hence the
    // question before the stop.
    if (isRunning(mInitAnim)) stopSequence(mInitAnim);
    mInitAnim = startSequence(InitAnim(), "InitAnim");
}

Sequence CoasterManager::InitAnim() {
    source = &audioSource();
    source->clip = nullptr;
    // A finished show leaves the explosion, sparkles and logo active and the spiral and coaster
    // inactive; these lines turn each of them round again.
    need(SpiralAnim, "SpiralAnim").setActive(true);
    need(ExplodeAnim, "ExplodeAnim").setActive(false);
    need(SparkleAnim, "SparkleAnim").setActive(false);
    need(Logo, "Logo").setActive(false);
    need(Coaster, "Coaster").setActive(true);
    coasterController().setEnabled(false);  // the coaster stands still until it rises
    co_await seconds(kRiseDelay);
    StartEffect();
}

// Also registered as an action, so it sets the spiral and `source` itself instead of counting on
// InitAnim.
void CoasterManager::StartEffect() {
    need(SpiralAnim, "SpiralAnim").setActive(true);
    coasterController().setEnabled(true);
    source = &audioSource();
    play(CoasterRise);
    startSequence(AnimDelay(), "AnimDelay");
}

Sequence CoasterManager::AnimDelay() {
    co_await seconds(kExplodeDelay);
    need(ExplodeAnim, "ExplodeAnim").setActive(true);
    play(Explode);
    need(SpiralAnim, "SpiralAnim").setActive(false);
    SceneObject& coaster = need(Coaster, "Coaster");
    coaster.setActive(false);
    coaster.transform.localPosition = kCoasterAfterBurst;
    // The parent is activated before ExplodeParts pushes the pieces. A piece that first runs only
    // now also bursts from its own onStart.
    need(CoasterParts, "CoasterParts").setActive(true);
    ExplodeParts();
    need(Logo, "Logo").setActive(true);
    play(Swoosh);
    need(SparkleAnim, "SparkleAnim").setActive(true);
    startSequence(HideParts(), "HideParts");
}

// Each piece pushes the bodies within its own radius, so a body in reach of several pieces is
// pushed once by each.
void CoasterManager::ExplodeParts() {
    for (SceneObject* piece : {Q1, Q2, Q3, Q4}) {
        need(need(piece, "a quarter piece").get<CoasterExplosion>(), "CoasterExplosion").StartExplode();
    }
}

Sequence CoasterManager::HideParts() {
    co_await seconds(kHideDelay);
    // Hidden first, so that the pieces' jump back to their rest poses is not seen.
    need(CoasterParts, "CoasterParts").setActive(false);
    ResetPartPositions();
}

void CoasterManager::ResetPartPositions() {
    const std::array<SceneObject*, 4> pieces{Q1, Q2, Q3, Q4};
    const std::array<Vec3, 4> positions{InitialPos1, InitialPos2, InitialPos3, InitialPos4};
    const std::array<Quat, 4> rotations{InitialRot1, InitialRot2, InitialRot3, InitialRot4};
    for (std::size_t i = 0; i < pieces.size(); ++i)
        need(pieces[i], "a quarter piece").transform.localPosition = positions[i];
    // The pass above has put all four pointers through need(), so they are used directly from here
    // on.
    for (std::size_t i = 0; i < pieces.size(); ++i) pieces[i]->transform.localRotation = rotations[i];
    // Takes away the burst's speed and spin, which should not carry over into the next show.
    for (SceneObject* piece : pieces) need(piece->get<CoasterExplosion>(), "CoasterExplosion").ClearExplode();
}

// Searches the coaster's whole tree, while coasterController() asks the coaster object alone. The
// trigger name must match the one in the animation controller.
void CoasterManager::CoasterAnim() {
    anim = need(Coaster, "Coaster").findInTree<AnimationController>();
    need(anim, "Coaster animation controller").setTrigger("SpinCoaster");
}

AnimationController& CoasterManager::coasterController() const {
    return need(need(Coaster, "Coaster").get<AnimationController>(), "Coaster animation controller");
}

AudioSource& CoasterManager::audioSource() const {
    return need(need(AudioController, "AudioController").get<AudioSource>(), "AudioController audio source");
}

// Switches the one source to `clip` and plays it from its start.
void CoasterManager::play(const AudioClipPtr& clip) {
    // Relies on InitAnim or StartEffect having set `source`.
    AudioSource& s = need(source, "source");
    s.clip = clip;
    s.play();
}

// The members given to shows are those the class sets itself; those given to field are only read
// here.
void CoasterManager::describe(TypeBuilder<CoasterManager>& t) {
    t.field("Coaster", &CoasterManager::Coaster)
        .field("CoasterParts", &CoasterManager::CoasterParts)
        .field("Q1", &CoasterManager::Q1)
        .field("Q2", &CoasterManager::Q2)
        .field("Q3", &CoasterManager::Q3)
        .field("Q4", &CoasterManager::Q4)
        .field("Logo", &CoasterManager::Logo)
        .field("AudioController", &CoasterManager::AudioController)
        .field("SpiralAnim", &CoasterManager::SpiralAnim)
        .field("ExplodeAnim", &CoasterManager::ExplodeAnim)
        .field("SparkleAnim", &CoasterManager::SparkleAnim)
        .shows("source", &CoasterManager::source)
        .shows("anim", &CoasterManager::anim)
        .field("CoasterRise", &CoasterManager::CoasterRise)
        .field("Explode", &CoasterManager::Explode)
        .field("Swoosh", &CoasterManager::Swoosh)
        .shows("InitialPos1", &CoasterManager::InitialPos1)
        .shows("InitialPos2", &CoasterManager::InitialPos2)
        .shows("InitialPos3", &CoasterManager::InitialPos3)
        .shows("InitialPos4", &CoasterManager::InitialPos4)
        .action("StartEffect", &CoasterManager::StartEffect)
        .action("CoasterAnim", &CoasterManager::CoasterAnim);
}

}  // namespace velmora
