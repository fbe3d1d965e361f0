/*
 * Registers the controller and the keyframe animation that can take its clock from it.
 */
#include "platform/anim/AnimComponents.h"

#include "platform/anim/AnimationController.h"
#include "platform/anim/KeyframeAnimation.h"

namespace velmora {

void registerAnimComponents(ComponentRegistry& registry) {
    registry.add<AnimationController>();
    registry.add<KeyframeAnimation>();
}

}  // namespace velmora
