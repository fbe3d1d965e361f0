/*
 * Loads demo scenes for the picture tests and judges the frames drawn from them. Constructing
 * SceneFiles registers the component types, and load then builds a scene from that registry and
 * the shared assets and installs it in the engine. A drawn frame goes to matchesGolden, which
 * compares it pixel by pixel with a stored PNG or, when asked through the environment, replaces
 * that PNG. The solid helper makes small pictures for tests to use as textures.
 */
#include "GfxFixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/core/SceneLoader.h"
#include "platform/core/SceneManager.h"
#include "platform/image/ImageCodec.h"
#include "platform/render/RenderComponents.h"
#include "platform/tracking/TrackingComponents.h"
#include "platform/ui/UiComponents.h"

namespace velmora::testing {

SceneFiles::SceneFiles() : assets(kGfxDir, decodeImageFile) {
    registerUiComponents(registry);
    registerRenderComponents(registry);
    registerTrackingComponents(registry);
    registry.add<Probe>();
}

Scene& SceneFiles::load(Engine& engine, const std::string& name) {
    return engine.scenes().install(
        loadScene(engine, SceneSources{registry, assets, nullptr}, "scenes/" + name + ".json"));
}

::testing::AssertionResult matchesGolden(const Pixels& frame, const std::string& name, int tolerance,
                                         double allowedShare) {
    const std::string golden = kGfxDir + "/golden/" + name + ".png";
    // Only the exact value "1" rewrites. This comes before the existence check so that it can also
    // create a golden picture that isn't there yet.
    if (const char* update = std::getenv("VELMORA_UPDATE_GOLDEN"); update != nullptr && std::string(update) == "1") {
        writePng(golden, frame);
        return ::testing::AssertionSuccess() << "rewrote " << golden;
    }
    if (!std::filesystem::exists(golden)) {
        return ::testing::AssertionFailure() << "no golden picture " << golden << " (VELMORA_UPDATE_GOLDEN=1 makes it)";
    }
    const Pixels expected = decodeImageFile(golden);
    // The loop below uses one index for both buffers, so the sizes must agree first.
    if (expected.width != frame.width || expected.height != frame.height) {
        return ::testing::AssertionFailure() << "size " << frame.width << "x" << frame.height << ", golden "
                                             << expected.width << "x" << expected.height;
    }
    Pixels diff = frame;
    std::size_t differing = 0;
    int worst = 0;
    for (std::size_t i = 0; i < frame.rgba.size(); i += 4) {
        int off = 0;
        // The bytes are promoted to int before subtracting, so the difference can be negative and
        // abs gives the true distance. Alpha counts too.
        for (std::size_t c = 0; c < 4; ++c) off = std::max(off, std::abs(frame.rgba[i + c] - expected.rgba[i + c]));
        worst = std::max(worst, off);
        const bool bad = off > tolerance;
        differing += bad;
        for (std::size_t c = 0; c < 3; ++c) {
            // Fading squeezes 0..255 into 180..243, which still fits a byte and leaves the red
            // marks easy to see.
            diff.rgba[i + c] = bad ? (c == 0 ? 255 : 0) : static_cast<std::uint8_t>(frame.rgba[i + c] / 4 + 180);
        }
        diff.rgba[i + 3] = 255;
    }
    // Four bytes make a pixel, so this is a share of pixels: with the default 0.0005, a 1000x1000
    // frame may have 500 that differ.
    const double share = static_cast<double>(differing) / (static_cast<double>(frame.rgba.size()) / 4);
    if (share <= allowedShare) return ::testing::AssertionSuccess();
    const std::filesystem::path out = std::filesystem::path(VELMORA_BINARY_DIR) / "gfx-failures";
    std::filesystem::create_directories(out);
    writePng((out / (name + ".png")).string(), frame);
    writePng((out / (name + ".diff.png")).string(), diff);
    return ::testing::AssertionFailure()
           << name << ": " << differing << " pixels (" << share * 100 << "%) differ by more than " << tolerance
           << " (worst " << worst << "); frame and diff written to " << out.string()
           << "; if the new look is meant, VELMORA_UPDATE_GOLDEN=1 takes it (and for the "
              "README: velmora run docs/screens/screens.txt --screenshot-dir docs/screens)";
}

Pixels solid(int width, int height, Color32 colour) {
    Pixels p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Both bounds are strict and use integer division: at 8x8 they are 2 and 5, so the
            // dark square covers 3 and 4 each way. That includes pixel (4, 4), where a red of 200
            // becomes 100.
            const bool inner = x > width / 3 && x < 2 * width / 3 && y > height / 3 && y < 2 * height / 3;
            std::uint8_t* px = &p.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            px[0] = inner ? colour.r / 2 : colour.r;
            px[1] = inner ? colour.g / 2 : colour.g;
            px[2] = inner ? colour.b / 2 : colour.b;
            px[3] = colour.a;
        }
    }
    return p;
}

}  // namespace velmora::testing

// Mesa's software GL and SDL's video driver keep allocations until the process ends (a bare
// context alone leaves 7 kB), which LeakSanitizer would report for every test that opens one.
// The address checks stay on.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
