#pragma once
// A button: pressing it selects it, then calls its bound actions in order. It takes a
// press only when it is interactable, active, enabled and on an enabled canvas.
#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"

namespace velmora {

class Button : public Component {
public:
    bool interactable = true;
    Bindings onClick;
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    [[nodiscard]] bool canBePressed() const;
    // Delivers a press; false when the button takes none.
    bool press();

    static void describe(TypeBuilder<Button>& t);
};

}  // namespace velmora
