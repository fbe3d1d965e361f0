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
    object().scene().select(&object());
    invoke(engine(), onClick);
    return true;
}

void Button::describe(TypeBuilder<Button>& t) {
    t.field("interactable", &Button::interactable)
        .field("onClick", &Button::onClick)
        .field("normalColor", &Button::normalColor)
        .field("pressedColor", &Button::pressedColor)
        .field("disabledColor", &Button::disabledColor);
}

}  // namespace velmora
