/*
 * Wraps a Bullet rigid body as a scene component. Enabling links the state to the physics world
 * and has it refresh the object, which is when mass, drag and the other fields reach Bullet.
 * Velocities are read from and written to the Bullet body directly.
 */
#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/BulletState.h"
#include "platform/physics/Physics.h"

namespace velmora {

RigidBody::RigidBody() : state_(std::make_unique<State>()) {}

RigidBody::~RigidBody() = default;

void RigidBody::onEnable() {
    PhysicsWorld& world = service<PhysicsWorld>();
    state_->world = &world;
    world.refresh(object());
}

void RigidBody::onDisable() {
    // The link is cleared first, so that refresh no longer counts this body; a null link means
    // there is nothing to leave.
    if (PhysicsWorld* world = std::exchange(state_->world, nullptr)) world->refresh(object());
}

Vec3 RigidBody::velocity() const { return fromBullet(state_->body.getLinearVelocity()); }

void RigidBody::setVelocity(Vec3 velocity) {
    state_->body.setLinearVelocity(toBullet(velocity));
    // A sleeping body would keep the new velocity without moving.
    state_->body.activate(true);
}

Vec3 RigidBody::angularVelocity() const { return fromBullet(state_->body.getAngularVelocity()); }

void RigidBody::setAngularVelocity(Vec3 velocity) {
    state_->body.setAngularVelocity(toBullet(velocity));
    state_->body.activate(true);
}

bool RigidBody::isSleeping() const { return state_->body.getActivationState() == ISLAND_SLEEPING; }

void RigidBody::addExplosionForce(float power, Vec3 centre, float radius, float upwardsModifier) {
    if (state_->world == nullptr || radius <= 0) return;  // out of the world, nothing to push
    state_->world->syncTransforms();
    btRigidBody& body = state_->body;
    const Vec3 at = fromBullet(body.getCenterOfMassPosition());
    const float distance = (at - centre).length();
    if (distance >= radius) return;
    // Only the direction uses the lowered centre; the falloff uses the true distance.
    const Vec3 away = at - Vec3{centre.x, centre.y - upwardsModifier, centre.z};
    const float length = away.length();
    const Vec3 direction = length > 0 ? away * (1 / length) : Vec3{0, 1, 0};
    body.activate(true);
    // The force fades linearly to zero at the radius: power 10, radius 4 and distance 1 give 7.5.
    // It acts during the next step only, after which forces are cleared.
    body.applyCentralForce(toBullet(direction * (power * (1 - distance / radius))));
}

void RigidBody::describe(TypeBuilder<RigidBody>& t) {
    t.field("mass", &RigidBody::mass)
        .field("drag", &RigidBody::drag)
        .field("angularDrag", &RigidBody::angularDrag)
        .field("useGravity", &RigidBody::useGravity)
        .field("isKinematic", &RigidBody::isKinematic);
}

}  // namespace velmora
