/*
 * Turns the live state of a scene into text without changing it. One path answers a question about
 * a single object, first by fixed property names and then by "Type.field" through the component
 * registry; the other walks a scene and writes a line for each active object. Both use the same
 * number, colour and boolean helpers, so a value reads alike in either. A question that cannot be
 * answered ends in an Error rather than an empty string.
 */
#include "app/Inspect.h"

#include <cstdio>

#include "platform/render/Render.h"
#include "platform/ui/Button.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace {

// Always three decimals, so 0.5 reads "0.500". The sign survives rounding: -0.0001 reads "-0.000",
// which matters when outputs are compared as text.
std::string fixed3(float v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.3f", v);
    return buffer;
}

std::string colour(Color c) { return fixed3(c.r) + "," + fixed3(c.g) + "," + fixed3(c.b) + "," + fixed3(c.a); }

std::string boolean(bool b) { return b ? "true" : "false"; }

// Escapes line breaks so that a dumped object stays on one line, and quotes and backslashes so
// that the end of the text is unambiguous. Other bytes, including UTF-8, pass unchanged.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '"' || c == '\\') out += std::string("\\") + c;
        else out += c;
    }
    return out + "\"";
}

const Text* firstText(const SceneObject& object) { return object.findInTree<Text>(); }

// Marked noreturn because callers rely on it: they use a pointer straight after the null check, or
// end a branch with this call and no return.
[[noreturn]] void noSuch(const SceneObject& object, const std::string& what) {
    throw Error(object.path() + " has no " + what);
}

}  // namespace

// A component whose type is not in the registry and a type without that field end in the same
// Error, since either way there is no FieldInfo to print with.
std::string componentField(const Component& component, const std::string& field, const ComponentRegistry& registry) {
    const ComponentType* type = registry.typeOf(component);
    const FieldInfo* info = type ? type->field(field) : nullptr;
    if (info == nullptr) throw Error(component.typeName() + " has no field " + field);
    return info->print(component);
}

// Names are tried from top to bottom, and the fixed ones come before the search for a dot. A known
// name on an object without the right component throws "has no ...", while a name that matches
// nothing throws "unknown property".
std::string objectProperty(const SceneObject& object, const std::string& property, const ComponentRegistry& registry) {
    if (property == "active") return boolean(object.activeInHierarchy());
    if (property == "activeSelf") return boolean(object.activeSelf());
    if (property == "path") return object.path();
    if (property == "text") {
        // An InputField on the object itself wins over a Text found by the tree search, so the
        // answer is what was entered.
        if (const auto* input = object.get<InputField>()) return input->text;
        if (const Text* text = firstText(object)) return text->text;
        noSuch(object, "UI text");
    }
    if (property == "picture") {
        const auto* image = object.findInTree<RawImage>();
        if (image == nullptr) noSuch(object, "raw image");
        return image->texture ? image->texture->name() : "none";
    }
    if (property == "colour") {
        // With both a RawImage and a Text to be found, the image's colour is the answer; the
        // text's is given only when there is no image.
        if (const auto* image = object.findInTree<RawImage>()) return colour(image->color);
        if (const Text* text = firstText(object)) return colour(text->color);
        noSuch(object, "raw image or UI text");
    }
    if (property == "interactable") {
        const auto* button = object.get<Button>();
        if (button == nullptr) noSuch(object, "button");
        return boolean(button->interactable);
    }
    if (property == "enabled") {
        // The first kind found answers alone: an object with both a Canvas and a Collider reports
        // the Canvas.
        if (const auto* canvas = object.get<Canvas>()) return boolean(canvas->enabled());
        if (const auto* renderer = object.get<Renderer>()) return boolean(renderer->enabled());
        if (const auto* collider = object.get<Collider>()) return boolean(collider->enabled());
        noSuch(object, "canvas, renderer or collider");
    }
    if (property == "x" || property == "y") {
        const auto* rect = object.get<RectTransform>();
        if (rect == nullptr) noSuch(object, "RectTransform");
        return fixed3(property == "x" ? rect->anchoredPosition.x : rect->anchoredPosition.y);
    }
    if (property == "position") {
        const Vec3 p = object.transform.localPosition;
        return fixed3(p.x) + "," + fixed3(p.y) + "," + fixed3(p.z);
    }
    // Splits at the first dot, so "Text.fontSize" asks for field "fontSize" of a component named
    // "Text", and any later dot stays in the field name. If several components share the type
    // name, the first in the object's list answers.
    if (const auto dot = property.find('.'); dot != std::string::npos) {
        const std::string typeName = property.substr(0, dot);
        for (const auto& c : object.components()) {
            if (c->typeName() == typeName) return componentField(*c, property.substr(dot + 1), registry);
        }
        noSuch(object, typeName);
    }
    throw Error("unknown property \"" + property + "\"");
}

std::vector<std::string> dumpScene(const Scene& scene) {
    std::vector<std::string> lines;
    scene.forEachObject([&](SceneObject& object) {
        // Returning here skips just this object; the walk itself goes on.
        if (!object.activeInHierarchy()) return;
        std::string line = object.path();
        for (const auto& c : object.components()) {
            // Each component takes the first branch that fits and adds at most one group of
            // values, in component order. An object with none of these kinds still gets a line
            // with its path alone.
            if (const auto* text = dynamic_cast<const Text*>(c.get())) {
                line += " text=" + quoted(text->text);
            } else if (const auto* input = dynamic_cast<const InputField*>(c.get())) {
                line += " input=" + quoted(input->text);
            } else if (const auto* image = dynamic_cast<const RawImage*>(c.get())) {
                line += " picture=" + (image->texture ? image->texture->name() : std::string("none")) +
                        " colour=" + colour(image->color);
            } else if (const auto* button = dynamic_cast<const Button*>(c.get())) {
                line += " interactable=" + boolean(button->interactable);
            } else if (const auto* canvas = dynamic_cast<const Canvas*>(c.get())) {
                line += " canvas=" + boolean(canvas->enabled());
            } else if (const auto* renderer = dynamic_cast<const Renderer*>(c.get())) {
                line += " renderer=" + boolean(renderer->enabled());
            }
        }
        lines.push_back(line);
    });
    return lines;
}

}  // namespace velmora
