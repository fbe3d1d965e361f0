#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/core/WorldTransform.h"
#include "platform/physics/Physics.h"

using namespace velmora;
using ::testing::UnorderedElementsAre;

namespace {

constexpr float kStep = 1.0f / 50.0f;

// A scene built in code, then put live; the engine runs on the fixed clock.
struct PhysicsScene : ::testing::Test {
    Engine engine;
    PhysicsWorld physics{engine};
    std::unique_ptr<Scene> building = std::make_unique<Scene>(engine, "Physics");

    SceneObject& object(const std::string& name, Vec3 position, SceneObject* parent = nullptr) {
        SceneObject& o = parent ? parent->createChild(name) : building->createRoot(name);
        o.transform.localPosition = position;
        return o;
    }
    RigidBody& floatingBody(SceneObject& o) {
        o.addComponent<SphereCollider>().radius = 0.1f;
        auto& body = o.addComponent<RigidBody>();
        body.useGravity = false;
        return body;
    }
    BoxCollider& floor() {
        auto& box = object("Floor", {0, -0.5f, 0}).addComponent<BoxCollider>();
        box.size = {20, 1, 20};
        return box;
    }
    void goLive() { engine.scenes().install(std::move(building)); }
    void frames(int count, double dt = 1.0 / 60.0) {
        for (int i = 0; i < count; ++i) engine.step(dt);
    }
};

void expectNear(Vec3 actual, Vec3 expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

}  // namespace

TEST_F(PhysicsScene, StepsAtAFixedRateWhateverTheFrameTime) {
    floatingBody(object("Ball", {}));
    goLive();
    frames(60);  // one second of 1/60 frames
    EXPECT_EQ(physics.stepsTaken(), 50);
    frames(1, 0.01);  // half a step accumulates
    EXPECT_EQ(physics.stepsTaken(), 50);
    frames(1, 0.01);
    EXPECT_EQ(physics.stepsTaken(), 51);
    frames(1, 5.0);  // a stalled frame runs a bounded number of steps and drops the rest
    EXPECT_EQ(physics.stepsTaken(), 51 + physics.options().maxStepsPerFrame);
    frames(1, 0.01);
    EXPECT_EQ(physics.stepsTaken(), 51 + physics.options().maxStepsPerFrame);
}

// Colliders alone never move: a world without bodies takes no steps, and the time spent so
// is not made up in a burst once a body comes.
TEST_F(PhysicsScene, StepsOnlyWhileItHasABody) {
    floor();
    goLive();
    frames(60);
    EXPECT_EQ(physics.stepsTaken(), 0);
    SceneObject& ball = engine.scenes().current().createRoot("Ball");
    floatingBody(ball);
    frames(1, kStep);
    EXPECT_EQ(physics.stepsTaken(), 1);
    ball.setActive(false);  // its body leaves the world
    frames(60);
    EXPECT_EQ(physics.stepsTaken(), 1);
}

TEST_F(PhysicsScene, GravityMovesTheBodyAndItsObjectTogether) {
    SceneObject& parent = object("Parent", {0, 10, 0});
    parent.setLocalEulerAngles({0, 90, 0});
    SceneObject& ball = object("Ball", {1, 0, 0}, &parent);
    ball.addComponent<SphereCollider>();
    RigidBody& body = ball.addComponent<RigidBody>();
    goLive();
    const Vec3 start = ball.worldPosition();
    frames(60);  // 50 steps of semi-implicit Euler
    EXPECT_NEAR(body.velocity().y, -9.81f, 1e-3f);
    expectNear(ball.worldPosition(), start + Vec3{0, -9.81f * kStep * kStep * 50 * 51 / 2, 0}, 1e-3f);
    // The world moves the child in its parent's rotated space, not in world axes.
    expectNear(ball.transform.localPosition, {1, ball.worldPosition().y - 10, 0}, 1e-4f);
}

TEST_F(PhysicsScene, AnObjectTheAppMovesCarriesItsBodyAlong) {
    SceneObject& ball = object("Ball", {0, 0, 0});
    RigidBody& body = floatingBody(ball);
    goLive();
    body.setVelocity({1, 0, 0});
    frames(3);
    ball.transform.localPosition = {5, 5, 5};
    physics.stepOnce();  // from the new place
    expectNear(ball.transform.localPosition, {5 + kStep, 5, 5}, 1e-5f);
    EXPECT_THAT(physics.overlapSphere({5, 5, 5}, 0.2f), UnorderedElementsAre(ball.get<Collider>()));
}

TEST_F(PhysicsScene, AnInactiveObjectLeavesTheWorldAndComesBackWhereItsTransformIs) {
    SceneObject& ball = object("Ball", {0, 3, 0});
    ball.addComponent<SphereCollider>();
    RigidBody& body = ball.addComponent<RigidBody>();
    goLive();
    ball.setActive(false);
    frames(30);
    EXPECT_EQ(ball.transform.localPosition, (Vec3{0, 3, 0}));
    EXPECT_TRUE(physics.overlapSphere({0, 3, 0}, 1).empty());
    ball.transform.localPosition = {2, 0, 0};
    body.setVelocity({});
    ball.setActive(true);
    EXPECT_EQ(physics.overlapSphere({2, 0, 0}, 1).size(), 1u);
    body.setEnabled(false);  // the collider stays, as a static one
    frames(30);
    EXPECT_EQ(ball.transform.localPosition, (Vec3{2, 0, 0}));
    EXPECT_EQ(physics.overlapSphere({2, 0, 0}, 1).size(), 1u);
}

TEST_F(PhysicsScene, ABoxComesToRestOnAFloorAndFallsAsleep) {
    floor();
    SceneObject& crate = object("Crate", {0, 2, 0});
    crate.addComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
    RigidBody& body = crate.addComponent<RigidBody>();
    goLive();
    frames(5 * 60);
    EXPECT_NEAR(crate.transform.localPosition.y, 0.25f, 0.02f);
    EXPECT_TRUE(body.isSleeping());
}

TEST_F(PhysicsScene, SphereOverlapFindsEveryTouchingColliderOnce) {
    BoxCollider& ground = floor();
    SceneObject& near = object("Near", {0, 0.5f, 0});
    RigidBody& nearBody = floatingBody(near);
    SceneObject& far = object("Far", {3, 0.5f, 0});
    floatingBody(far);
    SceneObject& hidden = object("Hidden", {0, 0.5f, 0});
    hidden.addComponent<SphereCollider>().setEnabled(false);
    // A hull from a model file: a tetrahedron reaching up to y = 1.3 beside the sphere.
    const std::string model = std::string(VELMORA_BINARY_DIR) + "/physics-test-tetra.obj";
    std::ofstream(model) << "v 0 1 0\nv 0.2 1 0\nv 0 1 0.2\nv 0 1.3 0\nf 1 2 3\nf 1 2 4\nf 1 3 4\nf 2 3 4\n";
    SceneObject& shard = object("Shard", {0.2f, 0, 0});
    shard.addComponent<MeshCollider>().mesh = {"tetra.obj", model};
    goLive();
    EXPECT_THAT(physics.overlapSphere({0, 0.5f, 0}, 0.7f),
                UnorderedElementsAre(&ground, near.get<Collider>(), shard.get<Collider>()));
    EXPECT_THAT(physics.overlapSphere({0, 0.5f, 0}, 0.3f), UnorderedElementsAre(near.get<Collider>()));
    nearBody.setEnabled(false);  // still a collider, now a static one
    EXPECT_THAT(physics.overlapSphere({0, 0.5f, 0}, 0.3f), UnorderedElementsAre(near.get<Collider>()));
}

struct ExplosionCase {
    const char* what;
    Vec3 position;
    float upwardsModifier;
    Vec3 velocityAfterOneStep;
};

void PrintTo(const ExplosionCase& c, std::ostream* out) { *out << c.what; }

struct Explosion : PhysicsScene, ::testing::WithParamInterface<ExplosionCase> {};

// Power 10 and radius 2 around the origin; one step of 1/50 s on a body of mass 1.
TEST_P(Explosion, PushesAwayWithLinearFalloffForOneStep) {
    const ExplosionCase& c = GetParam();
    SceneObject& ball = object("Ball", c.position);
    RigidBody& body = floatingBody(ball);
    goLive();
    body.addExplosionForce(10, {0, 0, 0}, 2, c.upwardsModifier);
    physics.stepOnce();
    expectNear(body.velocity(), c.velocityAfterOneStep, 1e-5f);
    physics.stepOnce();  // a force, not lasting: the speed stays
    expectNear(body.velocity(), c.velocityAfterOneStep, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Explosion,
    ::testing::Values(ExplosionCase{"half way, straight out", {1, 0, 0}, 0, {0.1f, 0, 0}},
                      ExplosionCase{"a quarter of the way, stronger", {0, 0, -0.5f}, 0, {0, 0, -0.15f}},
                      ExplosionCase{"centre taken lower: out and up", {1, 0, 0}, 3, Vec3{1, 3, 0} * (0.1f / 3.1623f)},
                      ExplosionCase{"at the centre itself: straight up", {0, 0, 0}, 3, {0, 0.2f, 0}},
                      ExplosionCase{"beyond the radius: nothing", {2.5f, 0, 0}, 3, {0, 0, 0}},
                      ExplosionCase{"on the radius: nothing", {0, 2, 0}, 0, {0, 0, 0}}),
    [](const auto& info) {
        std::string name;
        for (const char* p = info.param.what; *p; ++p) name += std::isalnum(*p) ? *p : '_';
        return name;
    });

TEST_F(PhysicsScene, AnExplosionWakesASleepingBody) {
    floor();
    SceneObject& crate = object("Crate", {0, 0.25f, 0});
    crate.addComponent<BoxCollider>().size = {0.5f, 0.5f, 0.5f};
    RigidBody& body = crate.addComponent<RigidBody>();
    goLive();
    frames(4 * 60);
    ASSERT_TRUE(body.isSleeping());
    body.addExplosionForce(500, {0.5f, 0, 0}, 2, 1);
    physics.stepOnce();
    EXPECT_FALSE(body.isSleeping());
    EXPECT_GT(body.velocity().y, 1);
    EXPECT_LT(body.velocity().x, -1);
}

// A shape off its object's origin: the body turns about the shape's centre, and the object
// follows at the same offset; the object's scale sizes the shape.
TEST_F(PhysicsScene, AnOffsetAndScaledShapeCarriesItsObjectAtTheOffset) {
    SceneObject& ball = object("Ball", {0, 0, 0});
    ball.transform.localScale = {2, 2, 2};
    auto& sphere = ball.addComponent<SphereCollider>();
    sphere.radius = 0.25f;
    sphere.center = {1, 0, 0};
    RigidBody& body = ball.addComponent<RigidBody>();
    body.useGravity = false;
    body.angularDrag = 0;
    goLive();
    // The sphere: radius 0.5 around (2, 0, 0).
    EXPECT_EQ(physics.overlapSphere({2, 0.9f, 0}, 0.45f).size(), 1u);
    EXPECT_TRUE(physics.overlapSphere({0, 0, 0}, 1.4f).empty());
    // Half a turn about y around the sphere's centre puts the object's origin at (4, 0, 0).
    body.setAngularVelocity({0, 3.14159265f, 0});
    for (int i = 0; i < 50; ++i) physics.stepOnce();
    expectNear(ball.transform.localPosition, {4, 0, 0}, 1e-3f);
    expectNear(ball.transform.localRotation.rotate({1, 0, 0}), {-1, 0, 0}, 1e-3f);
}

// A kinematic body follows its transform alone and pushes what it meets.
TEST_F(PhysicsScene, AKinematicBodyMovesOnlyWithItsTransformAndPushesOthers) {
    SceneObject& paddle = object("Paddle", {-1, 0, 0});
    paddle.addComponent<BoxCollider>().size = {0.2f, 1, 1};
    RigidBody& kinematic = paddle.addComponent<RigidBody>();
    kinematic.isKinematic = true;
    SceneObject& ball = object("Ball", {0, 0, 0});
    RigidBody& body = floatingBody(ball);
    goLive();
    kinematic.addExplosionForce(1000, {-1.5f, 0, 0}, 2, 0);
    for (int i = 0; i < 50; ++i) {
        paddle.transform.localPosition.x += 0.04f;  // 2 m/s to the right
        physics.stepOnce();
    }
    EXPECT_NEAR(paddle.transform.localPosition.x, 1, 1e-4f);
    EXPECT_NEAR(paddle.transform.localPosition.y, 0, 1e-6f);
    EXPECT_GT(ball.transform.localPosition.x, 1.05f);
    EXPECT_GT(body.velocity().x, 1);
}

// A piece two levels under a scaled, turned holder (as the coaster's pieces sit): it falls at
// full gravity in world space, its collider lies where it is drawn, and the fall is written
// back through the whole chain.
TEST_F(PhysicsScene, ABodyUnderScaledAndTurnedAncestorsFallsInWorldSpace) {
    SceneObject& holder = object("Holder", {0, 10, 0});
    holder.transform.localScale = {0.4f, 0.4f, 0.4f};
    holder.setLocalEulerAngles({0, 0, 90});
    SceneObject& model = object("Model", {5, 0, 0}, &holder);
    SceneObject& piece = object("Piece", {0, -2.5f, 0}, &model);  // world (1, 12, 0)
    piece.addComponent<SphereCollider>().radius = 0.5f;
    RigidBody& body = piece.addComponent<RigidBody>();
    goLive();
    expectNear(piece.worldPosition(), {1, 12, 0}, 1e-5f);
    EXPECT_EQ(physics.overlapSphere({1, 12.25f, 0}, 0.05f).size(), 1u);  // radius 0.2 in the world
    EXPECT_TRUE(physics.overlapSphere({1, 12.3f, 0}, 0.05f).empty());
    frames(60);
    const float fall = 9.81f * kStep * kStep * 50 * 51 / 2;
    expectNear(piece.worldPosition(), {1, 12 - fall, 0}, 1e-3f);
    expectNear(body.velocity(), {0, -9.81f, 0}, 1e-3f);
    // Down in the world is -x in the holder's turned space, scaled by 1/0.4.
    expectNear(piece.transform.localPosition, {-fall / 0.4f, -2.5f, 0}, 1e-3f);
    const glm::vec4 drawn = worldMatrix(piece)[3];
    expectNear({drawn.x, drawn.y, drawn.z}, piece.worldPosition(), 1e-5f);
}
