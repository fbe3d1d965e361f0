#include "app/Modules.h"

#include "platform/anim/AnimComponents.h"
#include "platform/render/RenderComponents.h"
#include "platform/tracking/TrackingComponents.h"
#include "platform/ui/UiComponents.h"

namespace velmora {

// One line per area; an area adds its own when it lands.
void registerAllComponents(ComponentRegistry& registry) {
    registerUiComponents(registry);
    registerAnimComponents(registry);
    registerRenderComponents(registry);
    registerTrackingComponents(registry);
}

void declareAllSettings(SettingsSchema& schema) {
    (void)schema;
}

}  // namespace velmora
