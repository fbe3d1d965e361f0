// Any bytes as a scene file and three fragments it may include (the input split at lines
// of "----"): the loader either builds the scene or refuses it with a message naming the
// file, never crashes, never runs away with the stack or the memory.
//   build-fuzz/fuzz/fuzz_scene fuzz/corpus/scene -max_len=65536
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "SceneInputs.h"
#include "platform/core/Error.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::SceneWorld world;
    const std::vector<std::string_view> pieces = fuzz::piecesOf(fuzz::bytesOf(data, size), 4);
    fuzz::write("scenes/Fuzz.json", pieces[0]);
    for (std::size_t n = 1; n <= 3; ++n) {
        fuzz::write("scenes/part" + std::to_string(n) + ".json", n < pieces.size() ? pieces[n] : "");
    }
    try {
        auto built = loadScene(world.engine, world.sources(), "scenes/Fuzz.json");
        built->forEachObject([](SceneObject& object) {
            if (object.path().empty()) std::abort();
        });
    } catch (const Error& e) {
        if (!std::string_view(e.what()).starts_with("scenes/")) std::abort();  // every refusal names its file
    }
    return 0;
}
