#pragma once
// The no-internet notice: when the scene starts without a reachable network, the popup
// opens over a fade. It checks once per start and never closes the popup itself.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class AnimationController;

class InternetAccess : public Component {
public:
    SceneObject* NoInternetPopup = nullptr;
    SceneObject* PopupFade = nullptr;

    static void describe(TypeBuilder<InternetAccess>& t);

protected:
    void onStart() override;

private:
    AnimationController* canvasAnimation = nullptr;  // looked up only when the popup opens
};

}  // namespace velmora
