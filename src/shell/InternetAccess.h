#pragma once
// The no-internet notice: when the scene starts without a reachable network, the popup
// opens over a fade. It checks once per start and never closes the popup itself. Once the
// visitor chose to browse offline, it stays down for the rest of the visit.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class AnimationController;

// The visitor's answer to the notice, kept across scene loads: the host holds one for the
// app's life (nothing is stored on the device).
struct OfflineChoice {
    bool browsingOffline = false;
};

class InternetAccess : public Component {
public:
    SceneObject* NoInternetPopup = nullptr;
    SceneObject* PopupFade = nullptr;

    // Bound to the notice's "Not now".
    void Browse_Offline() { service<OfflineChoice>().browsingOffline = true; }

    static void describe(TypeBuilder<InternetAccess>& t);

protected:
    void onStart() override;

private:
    AnimationController* canvasAnimation = nullptr;  // looked up only when the popup opens
};

}  // namespace velmora
