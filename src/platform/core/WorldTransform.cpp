/*
 * Builds 4x4 matrices from an object's stored position, rotation and scale, walking up its parents
 * anew on each call and caching nothing.
 */
#include "platform/core/WorldTransform.h"

#include <glm/ext/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

namespace velmora {

glm::mat4 localMatrix(const Transform& t) {
    // glm's quaternion constructor takes w first, then x, y, z.
    const glm::quat q(t.localRotation.w, t.localRotation.x, t.localRotation.y, t.localRotation.z);
    return glm::translate(glm::mat4(1), {t.localPosition.x, t.localPosition.y, t.localPosition.z}) * glm::mat4_cast(q) *
           glm::scale(glm::mat4(1), {t.localScale.x, t.localScale.y, t.localScale.z});
}

glm::mat4 worldMatrix(const SceneObject& object) {
    const glm::mat4 local = localMatrix(object.transform);
    return object.parent() ? worldMatrix(*object.parent()) * local : local;
}

}  // namespace velmora
