#pragma once
// How scenario commands name objects: a path from a root with '/'; a name or a glob with
// '*' that is unique among the command's candidates; `@Type.field` or `@Type.field[i]`,
// the object a scene-set field of the scene's one component of that type refers to; and,
// for `press`, `=Type.Action`, the visible pressable button bound to that action.
#include <string_view>

#include "platform/core/Registry.h"
#include "platform/core/Scene.h"

namespace velmora {

enum class Candidates { PressableButtons, InputFields, ScrollStrips, AnyObject };

SceneObject& resolveObject(const Scene& scene, const ComponentRegistry& registry, std::string_view name,
                           Candidates candidates);
// `@Type`: the scene's one component of that type.
Component& resolveComponent(const Scene& scene, std::string_view typeName);

}  // namespace velmora
