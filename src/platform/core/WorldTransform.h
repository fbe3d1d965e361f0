#pragma once
// World space from the ancestor chain. Drawing, physics (both ways) and every world-position
// read go through these, so an object sits where it is drawn under any nesting of scaled,
// rotated and moved ancestors.
#include <glm/glm.hpp>

#include "platform/core/SceneObject.h"

namespace velmora {

// Translation, then rotation, then scale: a point in the object's space into its parent's.
[[nodiscard]] glm::mat4 localMatrix(const Transform& t);
// The object's space into world space: every ancestor's local matrix, root first.
[[nodiscard]] glm::mat4 worldMatrix(const SceneObject& object);

}  // namespace velmora
