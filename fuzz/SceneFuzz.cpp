// Any bytes as a scene file and three fragments it may include (the input split at lines
// of "----"): the loader either builds the scene or refuses it with a message naming the
// file, never crashes, never runs away with the stack or the memory.
//   build-fuzz/fuzz/fuzz_scene fuzz/corpus/scene -max_len=65536
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "app/Modules.h"
#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/SceneLoader.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ComponentRegistry registry = [] {
        ComponentRegistry r;
        registerAllComponents(r);
        return r;
    }();
    static Engine engine;
    static Assets assets{fuzz::folder().string(), [](const std::string&) { return Pixels{1, 1, {0, 0, 0, 255}}; }};

    const std::string_view input = fuzz::bytesOf(data, size);
    constexpr std::string_view kCut = "\n----\n";
    std::vector<std::string_view> pieces;
    for (std::size_t from = 0; pieces.size() < 4;) {
        const std::size_t at = input.find(kCut, from);
        pieces.push_back(input.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos) break;
        from = at + kCut.size();
    }
    fuzz::write("scenes/Fuzz.json", pieces[0]);
    for (std::size_t n = 1; n <= 3; ++n) {
        fuzz::write("scenes/part" + std::to_string(n) + ".json", n < pieces.size() ? pieces[n] : "");
    }
    try {
        auto built = loadScene(engine, SceneSources{registry, assets, nullptr}, "scenes/Fuzz.json");
        built->forEachObject([](SceneObject& object) {
            if (object.path().empty()) std::abort();
        });
    } catch (const Error& e) {
        if (!std::string_view(e.what()).starts_with("scenes/")) std::abort();  // every refusal names its file
    }
    return 0;
}
