#include "ar/ArComponents.h"

#include "ar/TrackableEventHandler.h"
#include "ar/TrackableEventHandlerOilPainting.h"

namespace velmora {

void registerArComponents(ComponentRegistry& registry) {
    registry.add<TrackableEventHandler>();
    registry.add<TrackableEventHandlerOilPainting>();
}

}  // namespace velmora
