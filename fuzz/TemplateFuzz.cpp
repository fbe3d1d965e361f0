// Any bytes as a template file with an instance's "set" and "add" (the input split at lines
// of "----"), built twice into one scene, once stopping at the first problem and once
// collecting them all: neither crashes, every problem names its file, and the two agree on
// whether there is one.
//   build-fuzz/fuzz/fuzz_template fuzz/corpus/template -max_len=65536
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SceneInputs.h"
#include "platform/core/Error.h"

using namespace velmora;

namespace {

// An object as the input writes it, or {} when it writes none: the fuzzer's bytes go to
// the expansion, not to the syntax of the scene around it.
nlohmann::json objectOr(std::string_view text) {
    auto parsed = nlohmann::json::parse(text, nullptr, false);
    return parsed.is_object() ? parsed : nlohmann::json::object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::SceneWorld world;
    std::vector<std::string_view> pieces = fuzz::piecesOf(fuzz::bytesOf(data, size), 3);
    pieces.resize(3);
    fuzz::write("scenes/template.json", pieces[0]);
    const nlohmann::json scene = {
        {"scene", "Fuzz"},
        {"objects",
         {{{"instance", "template.json"}, {"set", objectOr(pieces[1])}, {"add", objectOr(pieces[2])}},
          {{"instance", "template.json"}, {"set", {{"name", "Second"}}}}}}};
    fuzz::write("scenes/Fuzz.json", scene.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));

    const SceneSources sources = world.sources();
    bool loaded = true;
    try {
        loadScene(world.engine, sources, "scenes/Fuzz.json");
    } catch (const Error& e) {
        if (!std::string_view(e.what()).starts_with("scenes/")) std::abort();  // every refusal names its file
        loaded = false;
    }
    std::vector<std::string> problems;
    checkScenes(world.engine, sources, {"scenes/Fuzz.json"}, problems, [](const std::string&, const Scene& built) {
        built.forEachObject([](const SceneObject& object) {
            if (object.path().empty()) std::abort();
        });
    });
    for (const std::string& problem : problems) {
        if (!problem.starts_with("scenes/")) std::abort();
    }
    if (loaded != problems.empty()) std::abort();  // the load and the check disagree
    return 0;
}
