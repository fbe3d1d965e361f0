/*
 * Makes ImageTarget known to a component registry, the one type added here.
 */
#include "platform/tracking/TrackingComponents.h"

#include "platform/tracking/ImageTarget.h"

namespace velmora {

void registerTrackingComponents(ComponentRegistry& registry) { registry.add<ImageTarget>(); }

}  // namespace velmora
