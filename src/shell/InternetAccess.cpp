/*
 * Decides once, at scene start, whether to open the no-internet popup, and records the visitor's
 * offline choice in a service that outlives the scene.
 */
#include "shell/InternetAccess.h"

#include "platform/anim/AnimationController.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/net/Reachability.h"

namespace velmora {

void InternetAccess::onStart() {
    // Tested first, so a visitor who chose offline browsing is not asked again in a later scene.
    if (service<OfflineChoice>().browsingOffline) return;
    // Only NotReachable opens the popup.
    if (service<Network>().reachability() != Reachability::NotReachable) return;
    SceneObject& popup = need(NoInternetPopup, "NoInternetPopup");
    canvasAnimation = popup.findInTree<AnimationController>();
    popup.setActive(true);
    need(canvasAnimation, popup.path() + " animation controller").setBool("Show", true);
    need(PopupFade, "PopupFade").setActive(true);
}

void InternetAccess::describe(TypeBuilder<InternetAccess>& t) {
    t.field("NoInternetPopup", &InternetAccess::NoInternetPopup)
        .field("PopupFade", &InternetAccess::PopupFade)
        .shows("canvasAnimation", &InternetAccess::canvasAnimation)
        .action("Browse_Offline", &InternetAccess::Browse_Offline);
}

}  // namespace velmora
