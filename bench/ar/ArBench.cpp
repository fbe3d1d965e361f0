// The found steps of one target with 50 renderers, run by a change between two found
// statuses (each such change runs them in full). Median over repetitions:
//   bench_ar --benchmark_repetitions=9 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <limits>

#include "platform/video/GeneratedVideo.h"

#include "ar/TrackableEventHandler.h"
#include "platform/audio/NullAudioOutput.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/render/Render.h"
#include "platform/stats/Stats.h"
#include "platform/ui/Button.h"
#include "platform/ui/Widgets.h"
#include "platform/video/VideoTexturePlayer.h"

using namespace velmora;

namespace {

// Records nothing, so the loop measures the controller alone.
struct QuietStats final : Stats {
    void customEvent(const std::string&) override {}
    void sighting(const Sighting&) override {}
};

void foundSteps(benchmark::State& state, TargetType type) {
    Engine engine;
    NullAudioOutput audio;
    QuietStats stats;
    // Streams that stay opening: the player is asked to play on every find.
    GeneratedVideoService video({.openingPolls = std::numeric_limits<int>::max()});
    engine.services().provide<AudioOutput>(audio);
    engine.services().provide<Stats>(stats);
    engine.services().provide<VideoService>(video);
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "AR"));

    // A brochure page: video surface, a model of 40 parts with colliders, a canvas of
    // buttons, two sounds; 50 renderers in all.
    SceneObject& target = scene.createRoot("Brochure");
    auto& image = target.addComponent<ImageTarget>();
    image.targetName = "Brochure";
    SceneObject& surface = target.createChild("VideoSurface");
    auto& player = surface.addComponent<VideoTexturePlayer>();
    player.targetRenderer = &surface.addComponent<MeshRenderer>();
    SceneObject& holder = target.createChild("ModelHolder");
    for (int i = 0; i < 40; ++i) {
        SceneObject& part = holder.createChild("Part" + std::to_string(i));
        part.addComponent<MeshRenderer>().mesh = "cube";
        part.addComponent<Collider>();
    }
    for (int i = 0; i < 9; ++i) target.createChild("Decal" + std::to_string(i)).addComponent<MeshRenderer>();
    SceneObject& canvas = target.createChild("Canvas");
    canvas.addComponent<Canvas>();
    for (int i = 0; i < 4; ++i) canvas.createChild("Button" + std::to_string(i)).addComponent<Button>();
    for (int i = 0; i < 2; ++i) {
        auto& sound = target.createChild("Sound" + std::to_string(i)).addComponent<AudioSource>();
        sound.clip = std::make_shared<AudioClip>(AudioClip{"chime.wav", "/chime.wav"});
    }
    auto& handler = target.addComponent<TrackableEventHandler>();
    handler.targetType = type;
    handler.targetName = "Brochure";
    handler.videoPath = "content/video/testsrc.mp4";
    handler.ModelHolder = &holder;
    handler.VideoTextureGreen = std::make_shared<Texture>("green.png", Pixels{1, 1, {0, 255, 0, 255}});
    engine.step(1.0 / 60);  // start-up: registration and the lost steps

    bool extended = false;
    for (auto _ : state) {
        image.report(extended ? TrackingStatus::ExtendedTracked : TrackingStatus::Tracked, {});
        extended = !extended;
    }
    engine.scenes().unload();
}

void BM_FoundSteps_Misc(benchmark::State& state) { foundSteps(state, TargetType::Misc); }
void BM_FoundSteps_ModelAndVideoGreenscreen(benchmark::State& state) {
    foundSteps(state, TargetType::ModelAndVideoGreenscreen);
}

}  // namespace

BENCHMARK(BM_FoundSteps_Misc)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FoundSteps_ModelAndVideoGreenscreen)->Unit(benchmark::kMicrosecond);
