#pragma once
// A close control for things the scene shows on its own, such as a notice and its
// backdrop: `Hide` deactivates each of `objects`.
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class HideObjects : public Component {
public:
    std::vector<SceneObject*> objects;

    void Hide();

    static void describe(TypeBuilder<HideObjects>& t);
};

}  // namespace velmora
