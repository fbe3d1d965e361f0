/*
 * Fills a component registry and a settings schema that the caller owns by passing them to one
 * function per area. The two lists are separate: an area with both component types and settings,
 * such as news, needs a line in each, and a type left out of the first stays unknown to the
 * registry.
 */
#include "app/Modules.h"

#include "ar/ArComponents.h"
#include "contact/ContactComponents.h"
#include "news/NewsComponents.h"
#include "platform/anim/AnimComponents.h"
#include "platform/audio/AudioComponents.h"
#include "platform/clips/ClipComponents.h"
#include "platform/config/AgencyContent.h"
#include "platform/net/NetworkSettings.h"
#include "platform/physics/PhysicsComponents.h"
#include "platform/render/RenderComponents.h"
#include "platform/stats/StatsSettings.h"
#include "platform/system/SystemSettings.h"
#include "platform/tracking/TrackingComponents.h"
#include "platform/tracking/camera/CameraTrackingSettings.h"
#include "platform/ui/UiComponents.h"
#include "platform/video/VideoComponents.h"
#include "shell/Links.h"
#include "shell/ShellComponents.h"

namespace velmora {

// One line per area; an area adds its own when it lands.
void registerAllComponents(ComponentRegistry& registry) {
    registerUiComponents(registry);
    registerAnimComponents(registry);
    registerRenderComponents(registry);
    registerTrackingComponents(registry);
    registerAudioComponents(registry);
    registerClipComponents(registry);
    registerVideoComponents(registry);
    registerPhysicsComponents(registry);
    registerShellComponents(registry);
    registerNewsComponents(registry);
    registerArComponents(registry);
    registerContactComponents(registry);
}

// Describes the keys only; their values are read elsewhere, as when Platform asks Settings for the
// mail mode or the collector's address.
void declareAllSettings(SettingsSchema& schema) {
    declareAgencyContent(schema);
    // Declared in place, unlike the other keys, which come from their area's own function. The
    // value is a whole number of MB.
    schema.integer("pictures.budget_mb", "the most that all decoded pictures may hold together, in MB");
    declareLinkSettings(schema);
    declareStatsSettings(schema);
    declareNewsSettings(schema);
    declareNetworkSettings(schema);
    declareSystemSettings(schema);
    declareMailSettings(schema);
    declareMailModeSettings(schema);
    declareCameraTrackingSettings(schema);
}

}  // namespace velmora
