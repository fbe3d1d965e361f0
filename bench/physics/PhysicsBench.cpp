// One fixed physics step of the coaster's burst: the four quarter pieces (convex hulls of
// their models) and ten other bodies, thrown up over a floor and falling back onto it.
#include <benchmark/benchmark.h>

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/physics/Physics.h"

using namespace velmora;

namespace {

// The constructor fills a scene and hands it to the engine. explode() then relies on the order of
// movers, where the quarters take indices 0 to 3 and the other bodies follow.
struct Burst {
    Engine engine;
    // Declared after engine, so it is built from a live engine and destroyed before it.
    PhysicsWorld physics{engine};
    std::vector<SceneObject*> movers;
    std::vector<Vec3> starts;

    Burst() {
        auto scene = std::make_unique<Scene>(engine, "Bench");
        scene->createRoot("Floor").addComponent<BoxCollider>().size = {10, 0.1f, 10};
        // A 0.1 thick box centred at -0.05 puts the floor's top at y = 0.
        scene->roots().back()->transform.localPosition = {0, -0.05f, 0};
        const Vec3 rest[] = {
            {0.125f, 0.067f, 0.131f}, {0.125f, 0.091f, 0.125f}, {0.125f, 0.091f, 0.125f}, {0.125f, 0.067f, 0.125f}};
        const Vec3 euler[] = {{270, -90, 90}, {-270, 90, -90}, {-270, 0, 0}, {-90, 0, 180}};
        for (int i = 0; i < 4; ++i) {
            const std::string name = "Q" + std::to_string(i + 1);
            SceneObject& q = scene->createRoot(name);
            q.transform.localPosition = rest[i];
            q.setLocalEulerAngles(euler[i]);
            q.addComponent<MeshCollider>().mesh = {
                name, std::string(VELMORA_SOURCE_DIR) + "/content/coaster/" + name + ".glb"};
            q.addComponent<RigidBody>();
            movers.push_back(&q);
        }
        for (int i = 0; i < 10; ++i) {
            SceneObject& o = scene->createRoot("Body" + std::to_string(i));
            // x runs from -0.5 to 0.49 in steps of 0.11, which leaves 0.03 between neighbours 0.08
            // wide.
            o.transform.localPosition = {-0.5f + 0.11f * i, 0.05f + 0.02f * (i % 3), 0.4f};
            if (i % 2) {
                o.addComponent<BoxCollider>().size = {0.08f, 0.08f, 0.08f};
            } else {
                o.addComponent<SphereCollider>().radius = 0.04f;
            }
            o.addComponent<RigidBody>();
            movers.push_back(&o);
        }
        for (SceneObject* o : movers) starts.push_back(o->transform.localPosition);
        engine.scenes().install(std::move(scene));
    }

    // Everything back in place and thrown again, as each show's burst does.
    void explode() {
        for (std::size_t i = 0; i < movers.size(); ++i) {
            movers[i]->transform.localPosition = starts[i];
            RigidBody& body = *movers[i]->get<RigidBody>();
            body.setVelocity({});
            body.setAngularVelocity({});
        }
        // Runs after the whole reset, so the forces land on zeroed velocities. A body in reach of
        // several quarters is pushed once for each.
        for (std::size_t q = 0; q < 4; ++q) {
            const Vec3 centre = movers[q]->worldPosition();
            for (Collider* hit : physics.overlapSphere(centre, 1)) {
                // The floor has a collider but no RigidBody, so it is passed over here.
                if (auto* body = hit->object().get<RigidBody>()) body->addExplosionForce(30, centre, 1, 3);
            }
        }
    }
};

void BM_PhysicsStep(benchmark::State& state) {
    Burst burst;
    int sinceBurst = 0;
    for (auto _ : state) {
        // The old count is tested, so steps 1 to 150 are a plain drop from rest and the first
        // throw precedes step 151. The reset follows the increment, so later throws come 151 steps
        // apart.
        if (sinceBurst++ == 150) {  // three seconds of flight, as in the show
            state.PauseTiming();
            burst.explode();
            sinceBurst = 0;
            state.ResumeTiming();
        }
        burst.physics.stepOnce();
    }
}
// Each repetition builds its own Burst before the timed loop.
BENCHMARK(BM_PhysicsStep)->Repetitions(10)->ReportAggregatesOnly(true);

}  // namespace
