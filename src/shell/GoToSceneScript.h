#pragma once
// Loads a scene by its build index, at once; the binding gives the index.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class GoToSceneScript : public Component {
public:
    // No test of the index: the scene manager keeps the current scene and logs a line
    // for an index with no scene behind it.
    void GoToScene(int SceneNum);

    static void describe(TypeBuilder<GoToSceneScript>& t);
};

}  // namespace velmora
