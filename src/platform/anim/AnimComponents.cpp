#include "platform/anim/AnimComponents.h"

#include "platform/anim/AnimationController.h"

namespace velmora {

void registerAnimComponents(ComponentRegistry& registry) { registry.add<AnimationController>(); }

}  // namespace velmora
