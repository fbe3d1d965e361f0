/*
 * Makes the drawing's own component type known to a registry.
 */
#include "platform/gfx/GfxComponents.h"

namespace velmora {

void registerGfxComponents(ComponentRegistry& registry) { registry.add<RoundedCorners>(); }

}  // namespace velmora
