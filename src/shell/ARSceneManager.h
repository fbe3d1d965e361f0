#pragma once
// In the AR scene: the way back to the menu, behind a loading panel.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class ARSceneManager : public Component {
public:
    SceneObject* LoadingPanel = nullptr;

    // Shows the loading panel and loads "Menu" as the only scene a second later.
    void Load_Menu();

    static void describe(TypeBuilder<ARSceneManager>& t);

private:
    Sequence LoadAR();
};

}  // namespace velmora
