// The engine's own costs: one frame of a 1,000-object scene with 200 components that step
// every frame and 100 waiting sequences, loading that scene from its JSON text, and
// loading flat scenes of many root objects (the time per object stays flat as they grow).
//   build/bench/core/bench_core --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "platform/core/Engine.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/SceneManager.h"
#include "platform/ui/UiComponents.h"

using namespace velmora;

namespace {

class Spinner : public Component {
public:
    float angle = 0;
    float speed = 90;
    static void describe(TypeBuilder<Spinner>& t) { t.field("speed", &Spinner::speed); }

protected:
    void onFrame() override {
        angle += speed * static_cast<float>(engine().deltaTime());
        object().setLocalEulerAngles({0, angle, 0});
    }
};

class Waiter : public Component {
protected:
    void onStart() override { startSequence(waitLong(), "waitLong"); }

private:
    Sequence waitLong() {
        for (;;) co_await seconds(3600);
    }
};

// 1,000 objects: 10 roots of 9 branches of 10 leaves (plus their parents).
std::string sceneText() {
    nlohmann::json roots = nlohmann::json::array();
    int spinners = 0;
    int waiters = 0;
    int count = 0;
    for (int r = 0; r < 10; ++r) {
        nlohmann::json root = {{"name", "Root" + std::to_string(r)}, {"children", nlohmann::json::array()}};
        ++count;
        for (int b = 0; b < 9; ++b) {
            nlohmann::json branch = {{"name", "Branch" + std::to_string(b)}, {"children", nlohmann::json::array()}};
            ++count;
            for (int l = 0; l < 10 && count < 1000; ++l, ++count) {
                nlohmann::json leaf = {{"name", "Leaf" + std::to_string(l)},
                                       {"position", {l, b, r}},
                                       {"components", nlohmann::json::array()}};
                if (spinners < 200 && (count % 4 == 0)) {
                    leaf["components"].push_back({{"type", "Spinner"}, {"speed", 45 + l}});
                    ++spinners;
                } else if (waiters < 100 && (count % 4 == 1)) {
                    leaf["components"].push_back({{"type", "Waiter"}});
                    ++waiters;
                } else {
                    leaf["components"].push_back({{"type", "Text"}, {"text", "label " + std::to_string(count)}});
                }
                branch["children"].push_back(leaf);
            }
            root["children"].push_back(branch);
        }
        roots.push_back(root);
    }
    return nlohmann::json{{"scene", "Bench"}, {"objects", roots}}.dump();
}

struct World {
    Engine engine;
    ComponentRegistry registry;
    Assets assets{".", [](const std::string&) { return Pixels{}; }};
    std::string text = sceneText();
    World() {
        registerUiComponents(registry);
        registry.add<Spinner>();
        registry.add<Waiter>();
    }
    std::unique_ptr<Scene> load() { return loadSceneText(engine, SceneSources{registry, assets, nullptr}, text, "bench"); }
};

void FrameStep(benchmark::State& state) {
    World world;
    world.engine.scenes().install(world.load());
    world.engine.step(1.0 / 60);  // start-ups: the waiters begin waiting
    for (auto _ : state) world.engine.step(1.0 / 60);
}
BENCHMARK(FrameStep)->Unit(benchmark::kMicrosecond);

void LoadSceneFromJson(benchmark::State& state) {
    World world;
    for (auto _ : state) {
        auto scene = world.load();
        benchmark::DoNotOptimize(scene.get());
    }
}
BENCHMARK(LoadSceneFromJson)->Unit(benchmark::kMillisecond);

// What a live reload does with the 1,000-object scene: build it afresh, put it in place of
// the running one (which ends) and run the new one's first frame.
void ReloadLiveScene(benchmark::State& state) {
    World world;
    world.engine.scenes().install(world.load());
    world.engine.step(1.0 / 60);
    for (auto _ : state) {
        world.engine.scenes().install(world.load());
        world.engine.step(1.0 / 60);
    }
}
BENCHMARK(ReloadLiveScene)->Unit(benchmark::kMillisecond);

void LoadManyRootObjects(benchmark::State& state) {
    World world;
    std::string text = R"({"scene": "Flat", "objects": [)";
    for (int i = 0; i < state.range(0); ++i) {
        text += (i ? ",{\"name\": \"o" : "{\"name\": \"o") + std::to_string(i) + "\"}";
    }
    text += "]}";
    for (auto _ : state) {
        auto scene = loadSceneText(world.engine, SceneSources{world.registry, world.assets, nullptr}, text, "flat");
        benchmark::DoNotOptimize(scene.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(LoadManyRootObjects)
    ->RangeMultiplier(8)
    ->Range(1 << 12, 1 << 18)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
