#include "ar/CoasterExplosion.h"

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/Physics.h"

namespace velmora {

namespace {
// The centre is taken this far below the piece, so the burst also throws upwards.
constexpr float kUpwardsModifier = 3.0f;
}  // namespace

void CoasterExplosion::StartExplode() {
    const Vec3 centre = object().worldPosition();
    for (Collider* hit : service<PhysicsWorld>().overlapSphere(centre, radius)) {
        // Colliders without a body (the table, the target) stay where they are.
        if (RigidBody* body = hit->object().get<RigidBody>()) {
            body->addExplosionForce(power, centre, radius, kUpwardsModifier);
        }
    }
}

void CoasterExplosion::ClearExplode() {
    RigidBody& body = need(object().get<RigidBody>(), object().path() + " rigid body");
    body.setVelocity({0, 0, 0});
    body.setAngularVelocity({0, 0, 0});
}

void CoasterExplosion::describe(TypeBuilder<CoasterExplosion>& t) {
    t.field("radius", &CoasterExplosion::radius).field("power", &CoasterExplosion::power);
}

}  // namespace velmora
