// The menu carousel's per-frame step with its five category buttons, nested as deep as in
// the menu scene, while snapping (measure, wrap, pick, glide, selection display) and
// while dragged (measure, wrap, pick); and the still Menu scene's whole engine step as the app
// runs it (physics, web polling, every component).
//   build/bench/shell/bench_shell --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include "app/App.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneManager.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Widgets.h"
#include "shell/ScrollRectSnap1.h"

using namespace velmora;

namespace {

// Lets the benchmark call the step the engine would call.
struct SteppedCarousel : ScrollRectSnap1 {
    using SnappingStrip::onFrame;
    using SnappingStrip::onStart;
};

struct MenuStrip {
    MenuStrip() {
        SceneObject& canvas = scene.createRoot("Canvas");
        canvas.addComponent<Canvas>();
        auto& root = canvas.addComponent<RectTransform>();
        root.anchoredPosition = {540, 960};
        root.sizeDelta = {1080, 1920};
        SceneObject& holder = canvas.createChild("Menu_Holder");
        holder.addComponent<RectTransform>().sizeDelta = {1080, 600};
        SceneObject& view = holder.createChild("ScrollView");
        view.addComponent<RectTransform>().sizeDelta = {1080, 400};
        SceneObject& panel = view.createChild("Panel");
        auto& strip = panel.addComponent<RectTransform>();
        // The same rectangle serves as the scroll view's content and as the carousel's panel, so
        // both work on one strip.
        view.addComponent<ScrollRect>().content = &strip;
        SceneObject& marker = holder.createChild("Center");
        carousel.center = &marker.addComponent<RectTransform>();
        carousel.panel = &strip;
        // Indexed by button, so that the loop below can give button i the two pictures of its own
        // category.
        std::vector<TexturePtr>* arrays[] = {&carousel.imgAugmentedReality, &carousel.imgServices, &carousel.imgAboutUs,
                                             &carousel.imgContactUs, &carousel.imgLatestNews};
        for (int i = 0; i < 5; ++i) {
            SceneObject& button = panel.createChild("Button" + std::to_string(i));
            // Buttons sit 300 apart, at 0, 300, 600, 900 and 1200.
            button.addComponent<RectTransform>().anchoredPosition = {300.0f * static_cast<float>(i), 0};
            carousel.bttn.push_back(&button.addComponent<Button>());
            button.createChild("Text").addComponent<Text>();
            button.createChild("Icon").addComponent<RawImage>();
            for (int look = 0; look < 2; ++look) arrays[i]->push_back(std::make_shared<Texture>("picture", Pixels{}));
        }
        carousel.blueTint = {51, 102, 204, 255};
        // With buttons 300 apart, -437 lies between the offsets of the second and third button
        // (-300 and -600), so the strip does not begin at rest on one of them.
        strip.anchoredPosition.x = -437;
        // One whole engine frame runs before anything is measured, which keeps first-frame work
        // out of the timed loop.
        engine.step(1.0 / 60);
    }
    // These initialisers run in declaration order and before the constructor's body: the scene
    // needs the engine, the carousel needs the scene, and the body uses all three. The references
    // point at objects that live in the engine's scene, so they must not outlive it.
    Engine engine;
    Scene& scene = engine.scenes().install(std::make_unique<Scene>(engine, "Menu"));
    SteppedCarousel& carousel = scene.createRoot("Carousel").addComponent<SteppedCarousel>();
};

// Calls the carousel's own step and not the engine's, so layout, drawing and other components stay
// out of the figure. The strip is not put back between iterations: each frame goes on from where
// the one before left it.
void stepCarousel(benchmark::State& state, bool dragging) {
    MenuStrip menu;
    menu.carousel.dragging = dragging;
    for (auto _ : state) {
        menu.carousel.onFrame();
        // Reading the position this way keeps the compiler from dropping the work that produced
        // it.
        benchmark::DoNotOptimize(menu.carousel.panel->anchoredPosition.x);
    }
}

void BM_CarouselFrameSnapping(benchmark::State& state) { stepCarousel(state, false); }
void BM_CarouselFrameDragging(benchmark::State& state) { stepCarousel(state, true); }

void BM_MenuEngineStep(benchmark::State& state) {
    App app(AppOptions{}, App::Mode::Headless, Observers{});
    app.engine().scenes().load("Menu");
    for (int i = 0; i < 120; ++i) app.engine().step(1.0 / 60);  // downloads in, fades done
    for (auto _ : state) app.engine().step(1.0 / 60);
}

BENCHMARK(BM_CarouselFrameSnapping);
BENCHMARK(BM_CarouselFrameDragging);
BENCHMARK(BM_MenuEngineStep);

}  // namespace
