/*
 * Adds the shell's component types to the registry it is given, one call per type; a new component
 * needs its header and its own line here.
 */
#include "shell/ShellComponents.h"

#include "shell/ARSceneManager.h"
#include "shell/BusinessCardEvent.h"
#include "shell/GoToSceneScript.h"
#include "shell/InternetAccess.h"
#include "shell/LinkButton.h"
#include "shell/Links.h"
#include "shell/MeetTheTeam.h"
#include "shell/MenuManager.h"
#include "shell/ScrollRectSnap.h"
#include "shell/ScrollRectSnap1.h"
#include "shell/TargetButtonEvents.h"

namespace velmora {

void registerShellComponents(ComponentRegistry& registry) {
    registry.add<MenuManager>();
    registry.add<ARSceneManager>();
    registry.add<GoToSceneScript>();
    registry.add<InternetAccess>();
    registry.add<MeetTheTeam>();
    // Only the two concrete strips are added: SnappingStrip has pure virtual methods and cannot be
    // created itself.
    registry.add<ScrollRectSnap>();
    registry.add<ScrollRectSnap1>();
    registry.add<BusinessCardEvent>();
    registry.add<TargetButtonEvents>();
    registry.add<LinkButton>();
    registry.add<Links>();
}

}  // namespace velmora
