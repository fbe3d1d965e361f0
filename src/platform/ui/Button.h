#pragma once
// A button: pressing it selects it, then calls its bound actions in order. It takes a
// press only when it is interactable, active, enabled and on an enabled canvas.
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"

namespace velmora {

class Scene;

class Button : public Component {
public:
    bool interactable = true;
    Bindings onClick;
    Color normalColor{1, 1, 1, 1};
    Color pressedColor{0.78f, 0.78f, 0.78f, 1};
    Color disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    // The page's Back or Close: the phone's Back key presses it.
    bool back = false;
    // A key that presses it while it is drawn and no field is being typed in ("1"; empty: none).
    std::string key;

    [[nodiscard]] bool canBePressed() const;
    // Delivers a press; false when the button takes none.
    bool press();

    static void describe(TypeBuilder<Button>& t);
};

// What the phone's Back key presses: the pressable Back or Close on the top-most canvas
// (the last one drawn), or none at the top of the app, where Back quits.
Button* backButton(const Scene& scene);

}  // namespace velmora
