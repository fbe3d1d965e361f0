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

namespace {
std::size_t characters(std::string_view utf8) {
    std::size_t count = 0;
    for (unsigned char c : utf8) count += (c & 0xC0) != 0x80;
    return count;
}
}  // namespace

void InputField::insert(std::string_view typed) {
    missing = false;
    for (std::size_t i = 0; i < typed.size();) {
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(typed[i]);
        if (lead >= 0xF0)
            length = 4;
        else if (lead >= 0xE0)
            length = 3;
        else if (lead >= 0xC0)
            length = 2;
        const std::string_view character = typed.substr(i, length);
        i += length;
        if (!multiline && (character == "\n" || character == "\r")) continue;
        if (characterLimit > 0 && characters(text) >= static_cast<std::size_t>(characterLimit)) break;
        text += character;
    }
}

void InputField::backspace() {
    missing = false;
    while (!text.empty()) {
        const auto last = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((last & 0xC0) != 0x80) break;
    }
}

void InputField::describe(TypeBuilder<InputField>& t) {
    t.field("text", &InputField::text)
        .field("placeholder", &InputField::placeholder)
        .field("characterLimit", &InputField::characterLimit)
        .field("multiline", &InputField::multiline);
}

void RawImage::describe(TypeBuilder<RawImage>& t) {
    t.field("texture", &RawImage::texture).field("color", &RawImage::color);
}

Canvas* canvasOf(const SceneObject& object) {
    for (const SceneObject* o = &object; o != nullptr; o = o->parent()) {
        if (auto* canvas = o->get<Canvas>()) return canvas;
    }
    return nullptr;
}

}  // namespace velmora
