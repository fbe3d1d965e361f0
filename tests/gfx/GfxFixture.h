#pragma once
// One GL context for the whole test binary (SDL's video starts once per process), the
// demo scenes of tests/gfx/scenes, and golden-image comparison.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"
#include "platform/core/Scene.h"
#include "platform/core/Texture.h"

namespace velmora::testing {

inline const std::string kGfxDir = std::string(VELMORA_SOURCE_DIR) + "/tests/gfx";

// Counts the bindings the demo scene calls.
class Probe : public Component {
public:
    int clicks = 0, begins = 0, ends = 0;
    void Click() { ++clicks; }
    void Begin() { ++begins; }
    void End() { ++ends; }
    static void describe(TypeBuilder<Probe>& t) {
        t.action("Click", &Probe::Click).action("Begin", &Probe::Begin).action("End", &Probe::End);
    }
};

struct SceneFiles {
    ComponentRegistry registry;
    Assets assets;
    SceneFiles();
    // Loads tests/gfx/scenes/NAME.json and makes it the engine's scene.
    Scene& load(Engine& engine, const std::string& name);
};

// Compares with tests/gfx/golden/NAME.png: a pixel differs when a channel is off by more
// than `tolerance`; at most `allowedShare` of the pixels may differ. On failure the frame
// and a diff picture (differing pixels red over a faded frame) are written under the
// build folder. VELMORA_UPDATE_GOLDEN=1 rewrites the golden picture instead.
::testing::AssertionResult matchesGolden(const Pixels& frame, const std::string& name, int tolerance = 24,
                                         double allowedShare = 0.0005);

// A picture of one colour with a darker square in its middle.
Pixels solid(int width, int height, Color32 colour);

}  // namespace velmora::testing
