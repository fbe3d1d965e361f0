#include "app/Modules.h"

#include "platform/anim/AnimComponents.h"
#include "platform/render/RenderComponents.h"
#include "platform/tracking/TrackingComponents.h"
#include "platform/ui/UiComponents.h"
#include "shell/Links.h"
#include "shell/ShellComponents.h"

namespace velmora {

// One line per area; an area adds its own when it lands.
void registerAllComponents(ComponentRegistry& registry) {
    registerUiComponents(registry);
    registerAnimComponents(registry);
    registerRenderComponents(registry);
    registerTrackingComponents(registry);
    registerShellComponents(registry);
}

void declareAllSettings(SettingsSchema& schema) {
    declareLinkSettings(schema);
}

}  // namespace velmora
