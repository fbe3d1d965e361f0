/*
 * Turns the text by which a scenario command names something into a single SceneObject or
 * Component of the scene, or throws an Error. resolveObject picks the form of reference by the
 * first character and then by a '/', and leaves the '@' and '=' forms to helpers. For plain names
 * and globs, isCandidate narrows the matches to what the command can use. Nothing is kept between
 * calls: the scene is searched afresh and the result refers into it.
 */
#include "app/Naming.h"

#include <fnmatch.h>

#include "platform/ui/Button.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Widgets.h"
#include "platform/ui/RectTransform.h"

namespace velmora {

namespace {

const char* describe(Candidates c) {
    switch (c) {
        case Candidates::PressableButtons: return "visible pressable buttons";
        case Candidates::InputFields: return "input fields";
        case Candidates::ScrollStrips: return "scroll strips";
        case Candidates::AnyObject: return "objects";
    }
    return "objects";
}

// Accepts the object that holds a ScrollRect and also the object that a ScrollRect has as its
// content, so a strip can be named by either. The second case searches the whole scene for each
// object tested.
bool isStrip(const Scene& scene, const SceneObject& object) {
    if (object.get<ScrollRect>() != nullptr) return true;
    bool found = false;
    scene.forEachObject([&](SceneObject& o) {
        if (const auto* scroll = o.get<ScrollRect>(); scroll && scroll->content && &scroll->content->object() == &object) {
            found = true;
        }
    });
    return found;
}

bool isCandidate(const Scene& scene, const SceneObject& object, Candidates c) {
    switch (c) {
        case Candidates::PressableButtons: {
            const auto* button = object.get<Button>();
            return button != nullptr && button->canBePressed();
        }
        case Candidates::InputFields: return object.get<InputField>() != nullptr;
        case Candidates::ScrollStrips: return isStrip(scene, object);
        case Candidates::AnyObject: return true;
    }
    return false;
}

// "Type.field" or "Type.field[3]".
SceneObject& fieldTarget(const Scene& scene, const ComponentRegistry& registry, std::string_view reference) {
    const auto dot = reference.find('.');
    if (dot == std::string_view::npos) throw Error("@" + std::string(reference) + ": expected @Type.field");
    std::string field(reference.substr(dot + 1));
    std::size_t index = 0;
    if (const auto bracket = field.find('['); bracket != std::string::npos) {
        if (field.back() != ']') throw Error("@" + std::string(reference) + ": expected [index]");
        // For "items[3]" the bracket is at 5 and the size is 8, so substr(6, 1) leaves "3";
        // without a bracket the index stays 0.
        const auto parsed = tryParseInt32(std::string_view(field).substr(bracket + 1, field.size() - bracket - 2));
        if (!parsed || *parsed < 0) throw Error("@" + std::string(reference) + ": bad index");
        index = static_cast<std::size_t>(*parsed);
        field = field.substr(0, bracket);
    }
    Component& component = resolveComponent(scene, reference.substr(0, dot));
    const ComponentType* type = registry.typeOf(component);
    const FieldInfo* info = type ? type->field(field) : nullptr;
    if (info == nullptr) throw Error("@" + std::string(reference) + ": " + component.typeName() + " has no field " + field);
    SceneObject* target = info->objectAt(component, index);
    if (target == nullptr) throw Error("@" + std::string(reference) + " names no object");
    return *target;
}

SceneObject& boundButton(const Scene& scene, std::string_view action) {
    std::vector<SceneObject*> found;
    scene.forEachObject([&](SceneObject& o) {
        const auto* button = o.get<Button>();
        if (button == nullptr || !button->canBePressed()) return;
        for (const Binding& b : button->onClick.list) {
            if (b.label == action) {
                found.push_back(&o);
                // Leaves the callback for this object only, so a button bound twice to the action
                // counts once and is not reported as ambiguous.
                return;
            }
        }
    });
    if (found.size() == 1) return *found.front();
    throw Error("=" + std::string(action) + (found.empty() ? ": no visible pressable button is bound to it"
                                                           : ": " + std::to_string(found.size()) + " buttons are bound to it"));
}

}  // namespace

// Counts components, not objects: two of the type on one object are refused just as none is.
Component& resolveComponent(const Scene& scene, std::string_view typeName) {
    std::vector<Component*> found;
    scene.forEachObject([&](SceneObject& o) {
        for (const auto& c : o.components()) {
            if (c->typeName() == typeName) found.push_back(c.get());
        }
    });
    if (found.size() == 1) return *found.front();
    throw Error("@" + std::string(typeName) + ": the scene has " + std::to_string(found.size()) + " components of that type");
}

SceneObject& resolveObject(const Scene& scene, const ComponentRegistry& registry, std::string_view name,
                           Candidates candidates) {
    if (name.empty()) throw Error("an object name is missing");
    if (name.front() == '@') return fieldTarget(scene, registry, name.substr(1));
    if (name.front() == '=' && candidates == Candidates::PressableButtons) return boundButton(scene, name.substr(1));
    // A path ignores the candidates, so the caller must still check for the component it needs, as
    // `press` and `type` do.
    if (name.find('/') != std::string_view::npos) {
        SceneObject* object = scene.find(name);
        if (object == nullptr) throw Error("no object at path " + std::string(name));
        return *object;
    }
    const std::string pattern(name);
    // A '*' switches on fnmatch, where '?' and '[' are then special too; without a '*' the name
    // must be equal.
    const bool glob = pattern.find('*') != std::string::npos;
    std::vector<SceneObject*> found;
    scene.forEachObject([&](SceneObject& o) {
        const bool matches = glob ? fnmatch(pattern.c_str(), o.name().c_str(), 0) == 0 : o.name() == pattern;
        // Testing the name first spares isCandidate's search for the rest. Other objects are
        // dropped before the count, so `press Close` works with two objects named Close if just
        // one is a pressable button.
        if (matches && isCandidate(scene, o, candidates)) found.push_back(&o);
    });
    if (found.size() == 1) return *found.front();
    if (found.empty()) throw Error("no " + std::string(describe(candidates)) + " named " + pattern);
    std::string paths;
    for (std::size_t i = 0; i < found.size() && i < 4; ++i) paths += (i ? ", " : "") + found[i]->path();
    throw Error(pattern + " is ambiguous among " + describe(candidates) + ": " + paths + (found.size() > 4 ? ", ..." : ""));
}

}  // namespace velmora
