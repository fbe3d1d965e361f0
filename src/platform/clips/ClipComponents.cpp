/*
 * Makes BakedClip known to the component registry passed in.
 */
#include "platform/clips/ClipComponents.h"

#include "platform/clips/BakedClip.h"

namespace velmora {

void registerClipComponents(ComponentRegistry& registry) { registry.add<BakedClip>(); }

}  // namespace velmora
