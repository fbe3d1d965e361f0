#pragma once
// `velmora schema`: the JSON Schema of scene files (scenes, fragments and templates), made
// from the component registry: each type's scene-set fields with their kinds, the names of
// enumeration values, references and assets. An editor given it completes and checks a
// scene file as it is typed.
#include <string>

#include "platform/core/Registry.h"

namespace velmora {

[[nodiscard]] std::string sceneSchema(const ComponentRegistry& registry);

}  // namespace velmora
