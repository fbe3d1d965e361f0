#pragma once
// The Bullet objects behind the physics components; only the physics area sees them.
#include <memory>

#include <btBulletDynamicsCommon.h>

#include "platform/core/Math.h"
#include "platform/physics/Physics.h"

namespace velmora {

inline btVector3 toBullet(Vec3 v) { return {v.x, v.y, v.z}; }
inline Vec3 fromBullet(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
inline btQuaternion toBullet(Quat q) { return {q.x, q.y, q.z, q.w}; }
inline Quat fromBullet(const btQuaternion& q) { return {q.w(), q.x(), q.y(), q.z()}; }

struct ShapedCollider::State {
    PhysicsWorld* world = nullptr;  // set while the collider is in a world
    std::unique_ptr<btCollisionShape> shape;
    // The shape's centre in its object's space, scale applied; a body's centre of mass.
    Vec3 centre;
    // Stands in the world for a collider without a rigid body.
    btCollisionObject staticObject;
};

struct RigidBody::State {
    PhysicsWorld* world = nullptr;  // set while the body is in a world
    // Lives as long as the component, so its velocities survive leaving the world.
    btRigidBody body{1, nullptr, nullptr};
};

}  // namespace velmora
