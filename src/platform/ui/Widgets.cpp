/*
 * Names the fields of Canvas, Text and RawImage to the type builder, and finds an object's canvas
 * by walking up its parents.
 */
#include "platform/ui/Widgets.h"

#include "platform/core/SceneObject.h"

namespace velmora {

void Canvas::describe(TypeBuilder<Canvas>& t) {
    t.field("sortingOrder", &Canvas::sortingOrder).field("worldSpace", &Canvas::worldSpace);
}

void Text::describe(TypeBuilder<Text>& t) {
    t.field("text", &Text::text)
        .field("fontSize", &Text::fontSize)
        .field("color", &Text::color)
        .field("alignment", &Text::alignment)
        .field("bold", &Text::bold);
}

void RawImage::describe(TypeBuilder<RawImage>& t) {
    t.field("texture", &RawImage::texture).field("color", &RawImage::color);
}

// Starts at the object itself, so its own Canvas wins over an outer one; null when the root is
// passed without one.
Canvas* canvasOf(const SceneObject& object) {
    for (const SceneObject* o = &object; o != nullptr; o = o->parent()) {
        if (auto* canvas = o->get<Canvas>()) return canvas;
    }
    return nullptr;
}

}  // namespace velmora
