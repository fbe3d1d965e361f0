/*
 * Registers the mesh renderer with the component registry it is given.
 */
#include "platform/render/RenderComponents.h"

#include "platform/render/Render.h"

namespace velmora {

void registerRenderComponents(ComponentRegistry& registry) { registry.add<MeshRenderer>(); }

}  // namespace velmora
