/*
 * Turns collider components into Bullet shapes. On enabling, a collider's shape() describes it
 * unscaled, buildShape applies the object's scale and centres the result on its own origin, and
 * the offset from the object is kept in the state. The physics world then refreshes the object,
 * and does so again on disabling.
 */
#include <algorithm>
#include <cmath>

#include <tiny_obj_loader.h>
#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/SceneObject.h"
#include "platform/model/Model.h"
#include "platform/physics/BulletState.h"
#include "platform/physics/Physics.h"

namespace velmora {

namespace {

// Multiplies the local scales up the parent chain, axis by axis and without regard to rotation: a
// scale of 2 under a parent of 3 gives 6.
Vec3 lossyScale(const SceneObject& object) {
    const Vec3 own = object.transform.localScale;
    return object.parent() ? lossyScale(*object.parent()) * own : own;
}

Vec3 absolute(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// The margin Bullet keeps around a hull, small enough for pieces a few centimetres across.
float hullMargin(Vec3 halfExtents) {
    // A smallest half extent of 0.1 gives a margin of 0.01; from 0.4 upwards it stays at 0.04.
    return std::min(0.04f, 0.1f * std::min({halfExtents.x, halfExtents.y, halfExtents.z}));
}

// A shape centred on its own origin, and where that origin lies in its object's space.
std::unique_ptr<btCollisionShape> buildShape(const ShapeDescription& d, Vec3 scale, Vec3& centre) {
    switch (d.kind) {
        case ShapeDescription::Kind::Box:
            return std::make_unique<btBoxShape>(toBullet(d.halfExtents * absolute(scale)));
        case ShapeDescription::Kind::Sphere: {
            const Vec3 s = absolute(scale);
            // A sphere cannot be stretched, so the largest axis wins: radius 0.5 under scale (1,
            // 2, 3) becomes 1.5.
            return std::make_unique<btSphereShape>(d.radius * std::max({s.x, s.y, s.z}));
        }
        case ShapeDescription::Kind::ConvexHull: {
            if (d.points.empty()) throw Error("a convex hull needs at least one point");
            Vec3 low = d.points.front() * scale;
            Vec3 high = low;
            for (Vec3 p : d.points) {
                p = p * scale;
                low = {std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z)};
                high = {std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z)};
            }
            // Points spanning 1 to 3 on an axis have their middle at 2; they are stored as -1 to
            // 1, and the centre moves by 2 to make up for it.
            const Vec3 middle = (low + high) * 0.5f;
            auto hull = std::make_unique<btConvexHullShape>();
            // Passing false puts off the bounding box, which is then computed once after the last
            // point.
            for (Vec3 p : d.points) hull->addPoint(toBullet(p * scale - middle), false);
            hull->recalcLocalAabb();
            hull->setMargin(hullMargin((high - low) * 0.5f));
            centre = centre + middle;
            return hull;
        }
    }
    throw Error("unknown collider shape");
}

}  // namespace

ShapedCollider::ShapedCollider() : state_(std::make_unique<State>()) {}

ShapedCollider::~ShapedCollider() = default;

void ShapedCollider::onEnable() {
    PhysicsWorld& world = service<PhysicsWorld>();
    const Vec3 scale = lossyScale(object());
    // Set before buildShape, which adds a hull's middle to it.
    state_->centre = center * scale;
    state_->shape = buildShape(shape(), scale, state_->centre);
    // refresh() picks only a collider whose state names that world, and reads its shape and
    // centre, so all three are set before the call.
    state_->world = &world;
    world.refresh(object());
}

void ShapedCollider::onDisable() {
    // The pointer is cleared first, so refresh() no longer finds this collider; a rigid body on
    // the object stays in without it.
    if (PhysicsWorld* world = std::exchange(state_->world, nullptr)) world->refresh(object());
}

ShapeDescription BoxCollider::shape() const { return {ShapeDescription::Kind::Box, size * 0.5f, 0, {}}; }

void BoxCollider::describe(TypeBuilder<BoxCollider>& t) {
    t.field("size", &BoxCollider::size).field("center", &BoxCollider::center);
}

ShapeDescription SphereCollider::shape() const { return {ShapeDescription::Kind::Sphere, {}, radius, {}}; }

void SphereCollider::describe(TypeBuilder<SphereCollider>& t) {
    t.field("radius", &SphereCollider::radius).field("center", &SphereCollider::center);
}

MeshFile FieldCodec<MeshFile>::read(const nlohmann::json& value, FieldContext& context) {
    if (!value.is_string()) throw Error("expected a model's path, found " + value.dump());
    const auto name = value.get<std::string>();
    return {name, context.assetPath(name)};
}

ShapeDescription MeshCollider::shape() const {
    if (mesh.path.empty()) throw Error(object().path() + ": MeshCollider has no mesh");
    ShapeDescription d{ShapeDescription::Kind::ConvexHull, {}, 0, {}};
    // The match is case-sensitive; any other ending is read as OBJ. A .glb without vertices is
    // caught later, by the empty check in buildShape.
    if (mesh.path.ends_with(".glb")) {
        for (const Vertex& v : loadGltfModel(mesh.path).mesh.vertices) d.points.push_back({v.x, v.y, v.z});
        return d;
    }
    tinyobj::ObjReader reader;
    tinyobj::ObjReaderConfig config;
    // Only the vertices are used, so splitting faces into triangles would be wasted work.
    config.triangulate = false;
    if (!reader.ParseFromFile(mesh.path, config)) throw Error("cannot read " + mesh.name + ": " + reader.Error());
    const std::vector<tinyobj::real_t>& v = reader.GetAttrib().vertices;
    // The coordinates lie flat in threes: six values give two points, at 0 and 3.
    for (std::size_t i = 0; i + 2 < v.size(); i += 3) d.points.push_back({v[i], v[i + 1], v[i + 2]});
    if (d.points.empty()) throw Error(mesh.name + " has no vertices");
    return d;
}

void MeshCollider::describe(TypeBuilder<MeshCollider>& t) {
    t.field("mesh", &MeshCollider::mesh).field("center", &MeshCollider::center);
}

}  // namespace velmora
