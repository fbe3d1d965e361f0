/*
 * Adds each AR component type included here to the registry passed in; a type added later joins
 * the set by its own line.
 */
#include "ar/ArComponents.h"

#include "ar/CoasterExplosion.h"
#include "ar/CoasterManager.h"
#include "ar/NoCameraScreen.h"
#include "ar/TrackableEventHandler.h"
#include "ar/TrackableEventHandlerOilPainting.h"

namespace velmora {

void registerArComponents(ComponentRegistry& registry) {
    registry.add<TrackableEventHandler>();
    registry.add<TrackableEventHandlerOilPainting>();
    registry.add<CoasterManager>();
    registry.add<CoasterExplosion>();
    registry.add<NoCameraScreen>();
}

}  // namespace velmora
