#include "ar/ArComponents.h"

#include "ar/TrackableEventHandler.h"

namespace velmora {

void registerArComponents(ComponentRegistry& registry) { registry.add<TrackableEventHandler>(); }

}  // namespace velmora
