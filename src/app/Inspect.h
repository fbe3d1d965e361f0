#pragma once
// What the headless runner can say about a scene: one property of an object (`get`), and
// the visible state of the whole scene (`dump`).
#include <string>
#include <vector>

#include "platform/core/Registry.h"
#include "platform/core/Scene.h"

namespace velmora {

// `active`, `activeSelf`, `text`, `picture`, `colour`, `interactable`, `enabled`, `x`, `y`,
// `position`, `path`, or `Type.field` of a component on the object. Throws for others.
std::string objectProperty(const SceneObject& object, const std::string& property, const ComponentRegistry& registry);
// A field of a component, by its name in the component's description.
std::string componentField(const Component& component, const std::string& field, const ComponentRegistry& registry);
// One line for each object that is active in hierarchy: its path and widget state.
std::vector<std::string> dumpScene(const Scene& scene);

}  // namespace velmora
