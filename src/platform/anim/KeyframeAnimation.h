#pragma once
// Moves its object along keys: at each of `times` (seconds) a position, a rotation (Euler
// degrees), a scale and an opacity (its renderer's alpha), eased in and out between keys.
// Each list is empty (that property is left alone) or holds one entry per time. `spin`
// turns the object on top, in degrees a second about each axis, for as long as it plays;
// `pivot` is the local point that rotation and scale keep in place (a model drawn away from
// its origin spins about its own centre). With `loop` the keys start over after the last.
//
// The clock starts at each enabling. On an object with an AnimationController it is that
// controller's instead: the animation plays while the controller is enabled and leaves the
// object alone while it is not, so whoever disabled it may place the object meanwhile.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"

namespace velmora {

class KeyframeAnimation : public Component {
public:
    std::vector<float> times;
    std::vector<Vec3> positions;
    std::vector<Vec3> rotations;
    std::vector<Vec3> scales;
    std::vector<float> opacities;
    Vec3 spin;
    Vec3 pivot;
    bool loop = false;

    // Puts the object where the keys have it `seconds` into the animation.
    void apply(double seconds);

    static void describe(TypeBuilder<KeyframeAnimation>& t);

protected:
    void onEnable() override;
    void onFrame() override;

private:
    void check() const;
    double enabledAt_ = 0;
};

}  // namespace velmora
