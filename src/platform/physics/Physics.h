#pragma once
// Rigid-body physics. Colliders give their scene objects a shape; a rigid body on the same
// object makes it move under gravity and forces. The world steps at a fixed rate inside the
// frame loop and keeps bodies and their objects' transforms in step both ways: a transform
// the app moves is carried into the world before each step, and a body's motion is written
// back after it. Objects that are inactive (or whose component is disabled) are out of the
// world until they are active again.
//
// One collider per object; a body without a collider falls but touches nothing.
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/Registry.h"
#include "platform/render/Render.h"

namespace velmora {

class Engine;
class PhysicsWorld;

// A shape in its object's space, before the object's scale is applied.
struct ShapeDescription {
    enum class Kind { Box, Sphere, ConvexHull } kind = Kind::Box;
    Vec3 halfExtents;          // Box
    float radius = 0;          // Sphere
    std::vector<Vec3> points;  // ConvexHull
};

// A collider the physics world can shape. The world asks for the shape each time the
// collider enters it, so fields set before the enabling take effect.
class ShapedCollider : public Collider {
public:
    Vec3 center;  // offset of the shape from its object's origin

    ShapedCollider();
    ~ShapedCollider() override;
    [[nodiscard]] virtual ShapeDescription shape() const = 0;

protected:
    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    struct State;
    std::unique_ptr<State> state_;
};

class BoxCollider : public ShapedCollider {
public:
    Vec3 size{1, 1, 1};

    [[nodiscard]] ShapeDescription shape() const override;
    static void describe(TypeBuilder<BoxCollider>& t);
};

class SphereCollider : public ShapedCollider {
public:
    float radius = 0.5f;

    [[nodiscard]] ShapeDescription shape() const override;
    static void describe(TypeBuilder<SphereCollider>& t);
};

// An OBJ model under the data folder, as scenes name it.
struct MeshFile {
    std::string name;  // as the scene wrote it
    std::string path;  // absolute path
};

template <>
struct FieldCodec<MeshFile> {
    static MeshFile read(const nlohmann::json& value, FieldContext& context);
    static std::string print(const MeshFile& value) { return value.name.empty() ? "none" : value.name; }
    static std::string schema() {
        return R"({"type": "string", "description": "model file (glTF binary .glb, or OBJ) under the data folder"})";
    }
    static SceneObject* objectAt(const MeshFile&, std::size_t) { return nullptr; }
};

// The convex hull of a model's vertices: enough for pieces that tumble and collide. A body
// on it turns about the middle of the model's bounds.
class MeshCollider : public ShapedCollider {
public:
    MeshFile mesh;

    [[nodiscard]] ShapeDescription shape() const override;
    static void describe(TypeBuilder<MeshCollider>& t);
};

// The fields take effect each time the body enters the world (its enabling); speeds set
// while it is out of the world are kept for its return.
class RigidBody : public Component {
public:
    float mass = 1.0f;
    float drag = 0.0f;          // linear damping, per second
    float angularDrag = 0.05f;  // angular damping, per second
    bool useGravity = true;
    // Moved only by its transform; pushes dynamic bodies, is never pushed.
    bool isKinematic = false;

    RigidBody();
    ~RigidBody() override;

    [[nodiscard]] Vec3 velocity() const;
    void setVelocity(Vec3 velocity);
    // Radians per second about each world axis.
    [[nodiscard]] Vec3 angularVelocity() const;
    void setAngularVelocity(Vec3 velocity);
    [[nodiscard]] bool isSleeping() const;

    // Pushes the body away from `centre` with `power` falling linearly to nothing at
    // `radius`; the push direction is taken from a centre `upwardsModifier` lower, which
    // throws the body upwards as well. A force for the next physics step; wakes the body.
    void addExplosionForce(float power, Vec3 centre, float radius, float upwardsModifier);

    static void describe(TypeBuilder<RigidBody>& t);

protected:
    void onEnable() override;
    void onDisable() override;

private:
    friend class PhysicsWorld;
    struct State;
    std::unique_ptr<State> state_;
};

struct PhysicsOptions {
    Vec3 gravity{0, -9.81f, 0};
    double fixedStep = 1.0 / 50.0;
    // Steps one frame may run before the rest of a long frame is dropped.
    int maxStepsPerFrame = 8;
};

// The physics service. Created by the host; it offers itself to the engine's services and
// runs its fixed steps in the frame's feed phase, before start-ups and per-frame steps, so
// it must live as long as the engine steps. A body and its object stay in step both ways.
class PhysicsWorld {
public:
    explicit PhysicsWorld(Engine& engine, PhysicsOptions options = {});
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;
    ~PhysicsWorld();

    [[nodiscard]] const PhysicsOptions& options() const { return options_; }
    // Adds `seconds` of frame time and runs every fixed step that is due.
    void advance(double seconds);
    // One fixed step, whatever the accumulated time.
    void stepOnce();
    [[nodiscard]] long long stepsTaken() const { return steps_; }

    // Carries transforms the app moved into the world now; steps and queries do it first.
    void syncTransforms();
    // Every collider in the world that overlaps the sphere, each once, static ones included.
    [[nodiscard]] std::vector<Collider*> overlapSphere(Vec3 centre, float radius);

    // Used by the components: an object's collider or body entered or left the world.
    void refresh(SceneObject& object);

private:
    struct Impl;
    void syncOut();

    PhysicsOptions options_;
    std::unique_ptr<Impl> impl_;
    double accumulated_ = 0;
    long long steps_ = 0;
    bool moved_ = false;  // a body moved its object in this frame's steps
};

}  // namespace velmora
