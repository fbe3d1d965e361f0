/*
 * Decides whether a button takes a press, delivers it, and finds the button that Back presses.
 * Both press() and backButton() ask canBePressed(), so a button that would refuse a press is also
 * passed over for Back, and one lower down can be found instead.
 */
#include "platform/ui/Button.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/ui/Widgets.h"

namespace velmora {

bool Button::canBePressed() const {
    if (!interactable || !isActiveAndEnabled()) return false;
    const Canvas* canvas = canvasOf(object());
    return canvas == nullptr || canvas->isActiveAndEnabled();
}

bool Button::press() {
    if (!canBePressed()) return false;
    // The selection comes first, so the bound actions already find this button selected in the
    // scene.
    object().scene().select(&object());
    invoke(engine(), onClick);
    return true;
}

void Button::describe(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick)
        .field("normalColor", &Button::normalColor)
        .field("pressedColor", &Button::pressedColor)
        .field("disabledColor", &Button::disabledColor)
        .field("back", &Button::back)
        .field("key", &Button::key);
}

Button* backButton(const Scene& scene) {
    Button* top = nullptr;
    int topOrder = 0;
    scene.forEachObject([&](SceneObject& o) {
        auto* button = o.get<Button>();
        if (button == nullptr || !button->back || !button->canBePressed()) return;
        const Canvas* canvas = canvasOf(o);
        // A button without a canvas counts as order 0, above a canvas with a negative order.
        const int order = canvas ? canvas->sortingOrder : 0;
        // Tree order breaks ties, as in drawing: later is on top.
        if (top == nullptr || order >= topOrder) {
            top = button;
            topOrder = order;
        }
    });
    return top;
}

}  // namespace velmora
