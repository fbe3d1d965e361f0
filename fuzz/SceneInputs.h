#pragma once
// What the scene fuzzers share: the app's components, an engine, assets that take every
// picture as one pixel, and an input cut into files at lines of "----".
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFiles.h"
#include "app/Modules.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneLoader.h"

namespace velmora::fuzz {

struct SceneWorld {
    ComponentRegistry registry;
    Engine engine;
    Assets assets{folder().string(), [](const std::string&) { return Pixels{1, 1, {0, 0, 0, 255}}; }};

    SceneWorld() { registerAllComponents(registry); }
    [[nodiscard]] SceneSources sources() { return SceneSources{registry, assets, nullptr}; }
};

// The input's pieces between lines of "----", at most `most` of them.
inline std::vector<std::string_view> piecesOf(std::string_view input, std::size_t most) {
    constexpr std::string_view kCut = "\n----\n";
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0; pieces.size() < most;) {
        const std::size_t at = input.find(kCut, from);
        pieces.push_back(input.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) break;
        from = at + kCut.size();
    }
    return pieces;
}

}  // namespace velmora::fuzz
