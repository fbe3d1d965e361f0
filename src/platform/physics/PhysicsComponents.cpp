/*
 * Registers the rigid body and the box, sphere and mesh colliders with the component registry it
 * is given.
 */
#include "platform/physics/PhysicsComponents.h"

#include "platform/physics/Physics.h"

namespace velmora {

void registerPhysicsComponents(ComponentRegistry& registry) {
    registry.add<RigidBody>();
    registry.add<BoxCollider>();
    registry.add<SphereCollider>();
    registry.add<MeshCollider>();
}

}  // namespace velmora
