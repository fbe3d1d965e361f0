#pragma once
// The coaster show. Each enabling starts it afresh: the coaster rises in a spiral to a
// rising sound, bursts into its four quarter pieces with an explosion, a swoosh, sparkles
// and the logo left behind, and three seconds later the pieces vanish, back in their rest
// poses for the next show. Deactivating the object (the target lost) ends it where it stands.
#include "platform/audio/Audio.h"
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/core/Sequence.h"

namespace velmora {

class AnimationController;

class CoasterManager : public Component {
public:
    SceneObject* Coaster = nullptr;       // rises and spins; carries its animation controller
    SceneObject* CoasterParts = nullptr;  // parent of the pieces, shown from the burst until they are hidden
    SceneObject* Q1 = nullptr;
    SceneObject* Q2 = nullptr;
    SceneObject* Q3 = nullptr;
    SceneObject* Q4 = nullptr;
    SceneObject* Logo = nullptr;
    SceneObject* AudioController = nullptr;  // its one audio source plays all three sounds
    SceneObject* SpiralAnim = nullptr;
    SceneObject* ExplodeAnim = nullptr;
    SceneObject* SparkleAnim = nullptr;
    AudioSource* source = nullptr;
    AnimationController* anim = nullptr;
    AudioClipPtr CoasterRise;
    AudioClipPtr Explode;
    AudioClipPtr Swoosh;
    Vec3 InitialPos1, InitialPos2, InitialPos3, InitialPos4;
    Quat InitialRot1, InitialRot2, InitialRot3, InitialRot4;

    void StartEffect();
    // Spins the coaster; for the coaster's own animation to call.
    void CoasterAnim();

    static void describe(TypeBuilder<CoasterManager>& t);

protected:
    void onCreate() override;
    void onEnable() override;

private:
    Sequence InitAnim();
    Sequence AnimDelay();
    Sequence HideParts();
    void ExplodeParts();
    void ResetPartPositions();
    AnimationController& coasterController() const;
    AudioSource& audioSource() const;
    void play(const AudioClipPtr& clip);

    SequenceId mInitAnim = 0;
};

}  // namespace velmora
