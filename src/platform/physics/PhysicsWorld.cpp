#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"
#include "platform/physics/BulletState.h"
#include "platform/physics/Physics.h"

namespace velmora {

namespace {

// Frame time accumulates in double; this absorbs its rounding when a step falls due.
constexpr double kTimeSlack = 1e-9;

struct Pose {
    Vec3 position;
    Quat rotation;
    friend bool operator==(const Pose&, const Pose&) = default;
};

Pose scenePose(const SceneObject& object) { return {object.worldPosition(), object.worldRotation()}; }

// A collision object sits at its shape's centre; its scene object at its own origin.
btTransform worldTransform(const Pose& pose, Vec3 centre) {
    // The centre turns with the object: for a centre of (1, 0, 0) and a half turn about z, (-1, 0,
    // 0) is added to the position.
    return btTransform(toBullet(pose.rotation), toBullet(pose.position + pose.rotation.rotate(centre)));
}

// Gathers each collider touching the probe once, in the order the query meets them.
struct OverlapCollector : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    std::vector<Collider*> found;

    explicit OverlapCollector(const btCollisionObject* p) : probe(p) {}

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Bullet also reports pairs that are close but still apart, with a positive distance;
        // exactly touching counts as an overlap.
        if (point.getDistance() > 0) return 0;
        const btCollisionObject* other =
            a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        auto* collider = static_cast<Collider*>(other->getUserPointer());
        // A body without a collider has a null user pointer, and one collider can report several
        // contact points.
        if (collider && std::find(found.begin(), found.end(), collider) == found.end()) found.push_back(collider);
        return 0;
    }
};

}  // namespace

struct PhysicsWorld::Impl {
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The world keeps pointers to the four objects declared above it, so they must be built before
    // it and destroyed after it.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    btEmptyShape noShape;  // for a body whose object has no collider

    // One object in the world: its collider, its body, or both as one rigid body.
    struct Entry {
        SceneObject* object;
        ShapedCollider* collider;
        RigidBody* body;
        // The body if there is one, else the collider's static object; it belongs to the
        // component's state, not to the entry.
        btCollisionObject* member;
        Vec3 centre;
        Pose synced;  // the object's pose when the world last matched it
    };
    std::vector<Entry> entries;

    // The result points into the vector, so adding or erasing an entry makes it stale.
    Entry* find(const SceneObject& object) {
        for (Entry& e : entries) {
            if (e.object == &object) return &e;
        }
        return nullptr;
    }
};

PhysicsWorld::PhysicsWorld(Engine& engine, PhysicsOptions options)
    : options_(options), impl_(std::make_unique<Impl>()) {
    impl_->world.setGravity(toBullet(options_.gravity));
    engine.services().provide(*this);
    engine.addFrameService(Engine::Phase::Feed, [this, &engine] {
        moved_ = false;
        advance(engine.deltaTime());
        if (moved_) engine.markActive();  // bodies in motion keep the window drawing
    });
}

// Components may outlive the world; clearing their link keeps a later RigidBody::onDisable from
// calling into a destroyed world.
PhysicsWorld::~PhysicsWorld() {
    for (Impl::Entry& e : impl_->entries) {
        impl_->world.removeCollisionObject(e.member);
        if (e.collider) e.collider->state_->world = nullptr;
        if (e.body) e.body->state_->world = nullptr;
    }
}

void PhysicsWorld::advance(double seconds) {
    // Colliders alone never move, and queries bring them up to date themselves: without a
    // body a step would change nothing and is left out. Its time still passes, so that steps
    // fall at the same moments whenever bodies come.
    const auto& entries = impl_->entries;
    const bool hasBody =
        std::any_of(entries.begin(), entries.end(), [](const Impl::Entry& e) { return e.body != nullptr; });
    accumulated_ += seconds;
    for (int n = 0; n < options_.maxStepsPerFrame && accumulated_ + kTimeSlack >= options_.fixedStep; ++n) {
        if (hasBody) stepOnce();
        accumulated_ -= options_.fixedStep;
    }
    if (accumulated_ + kTimeSlack >= options_.fixedStep) accumulated_ = 0;
}

// The app's moves must go in before the simulation, or syncOut would overwrite them with the
// body's old course.
void PhysicsWorld::stepOnce() {
    syncTransforms();
    // No substeps: exactly one step of the fixed length, after which forces are cleared.
    impl_->world.stepSimulation(static_cast<btScalar>(options_.fixedStep), 0);
    syncOut();
    ++steps_;
}

// Objects the app moved since the last step are carried into the world.
void PhysicsWorld::syncTransforms() {
    for (Impl::Entry& e : impl_->entries) {
        const Pose pose = scenePose(*e.object);
        if (pose == e.synced) continue;
        e.synced = pose;
        const btTransform t = worldTransform(pose, e.centre);
        e.member->setWorldTransform(t);
        // A kinematic body keeps its last place as the start of this step's move.
        if (e.body && !e.member->isKinematicObject()) {
            e.member->setInterpolationWorldTransform(t);
            // A sleeping body is not simulated, so without this it would hang wherever the app put
            // it.
            e.member->activate(true);
        }
        // The broadphase box has to follow at once, since an overlap query may come before the
        // next step.
        impl_->world.updateSingleAabb(e.member);
    }
}

// Moving bodies carry their objects along.
void PhysicsWorld::syncOut() {
    for (Impl::Entry& e : impl_->entries) {
        // Sleeping bodies are skipped too, so once everything rests moved_ stays false and physics
        // no longer asks for frames.
        if (!e.body || e.member->isStaticOrKinematicObject() || !e.member->isActive()) continue;
        const btTransform& t = e.member->getWorldTransform();
        const Quat rotation = fromBullet(t.getRotation());
        // Undoes worldTransform: the origin is the position plus the rotated centre, so the
        // rotated centre is taken off again.
        e.object->setWorldPosition(fromBullet(t.getOrigin()) - rotation.rotate(e.centre));
        e.object->setWorldRotation(rotation);
        moved_ = true;
        // Read back from the object rather than from Bullet: any rounding in the setters would
        // otherwise look like a move by the app at the next sync.
        e.synced = scenePose(*e.object);
    }
}

// Tests a temporary sphere that is never added to the world. Pending moves are synced first, so
// the answer fits the scene as it stands now, not as of the last step.
std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 centre, float radius) {
    syncTransforms();
    btSphereShape sphere(radius);
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), toBullet(centre)));
    OverlapCollector collector(&probe);
    impl_->world.contactTest(&probe, collector);
    return collector.found;
}

// Callers set or clear the component's world link before calling, as that link decides what is
// rebuilt here. With neither a collider nor a body left, the object simply leaves the world.
void PhysicsWorld::refresh(SceneObject& object) {
    if (Impl::Entry* old = impl_->find(object)) {
        impl_->world.removeCollisionObject(old->member);
        impl_->entries.erase(impl_->entries.begin() + (old - impl_->entries.data()));
    }
    ShapedCollider* collider = nullptr;
    for (const auto& component : object.components()) {
        auto* c = dynamic_cast<ShapedCollider*>(component.get());
        // The first collider linked to this world gives the shape; further ones on the same object
        // are ignored.
        if (c && c->state_->world == this) {
            collider = c;
            break;
        }
    }
    RigidBody* body = object.get<RigidBody>();
    if (body && body->state_->world != this) body = nullptr;
    if (!collider && !body) return;

    Impl::Entry entry{&object,          collider, body, nullptr, collider ? collider->state_->centre : Vec3{},
                      scenePose(object)};
    const btTransform t = worldTransform(entry.synced, entry.centre);
    if (body) {
        btRigidBody& rb = body->state_->body;
        btCollisionShape* shape = collider ? collider->state_->shape.get() : &impl_->noShape;
        rb.setCollisionShape(shape);
        // Bullet treats zero mass as immovable by forces, which a kinematic body needs.
        const btScalar mass = body->isKinematic ? 0 : body->mass;
        btVector3 inertia(0, 0, 0);
        if (collider && mass > 0) shape->calculateLocalInertia(mass, inertia);
        rb.setMassProps(mass, inertia);
        rb.updateInertiaTensor();
        // Read after setMassProps, which itself sets or clears the static flag according to the
        // mass.
        int flags = rb.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
        if (body->isKinematic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        rb.setCollisionFlags(flags);
        // Forced, because Bullet's plain setter does not leave DISABLE_DEACTIVATION, and a body
        // that stops being kinematic could then never sleep.
        rb.forceActivationState(body->isKinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
        // Without this flag addRigidBody would give the body the world's gravity again.
        rb.setFlags(body->useGravity ? 0 : BT_DISABLE_WORLD_GRAVITY);
        rb.setGravity(body->useGravity ? impl_->world.getGravity() : btVector3(0, 0, 0));
        rb.setDamping(body->drag, body->angularDrag);
        rb.setWorldTransform(t);
        rb.setInterpolationWorldTransform(t);
        rb.clearForces();
        // The pointer passes through void* and is read back as a Collider*, so it must be stored
        // as exactly that type.
        rb.setUserPointer(static_cast<Collider*>(collider));
        impl_->world.addRigidBody(&rb);
        entry.member = &rb;
    } else {
        btCollisionObject& fixed = collider->state_->staticObject;
        fixed.setCollisionShape(collider->state_->shape.get());
        fixed.setWorldTransform(t);
        fixed.setUserPointer(static_cast<Collider*>(collider));
        // The mask leaves out the static group, so fixed colliders are not tested against each
        // other.
        impl_->world.addCollisionObject(&fixed, btBroadphaseProxy::StaticFilter,
                                        btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
        entry.member = &fixed;
    }
    impl_->entries.push_back(entry);
}

}  // namespace velmora
