// Any bytes as the six article files: the downloads, the button labels, every article
// press and the link press must neither crash nor leave the news panel with a text that
// came from nowhere. Build with -DVELMORA_FUZZ=ON and clang, then:
//   build-fuzz/fuzz/fuzz_article fuzz/corpus/article -max_len=4096
#include <cstdint>
#include <cstdlib>
#include <string>

#include "news/DownloadArticles.h"
#include "news/NewsComponents.h"
#include "platform/core/Engine.h"
#include "platform/core/Error.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/SceneManager.h"
#include "platform/net/Reachability.h"
#include "platform/net/ScriptedWeb.h"
#include "platform/system/RecordingUrlOpener.h"
#include "platform/ui/UiComponents.h"
#include "platform/ui/Widgets.h"

using namespace velmora;

namespace {

// Serves one input as all six articles, loads this scene afresh, steps the engine so the downloads
// can finish, then presses the button under six names and the link after each. One World lasts for
// all inputs, so the served articles are replaced and the opened addresses cleared each time. A
// broken expectation ends in check(), whose abort the fuzzer reports as a crash.
constexpr const char* kScene = R"({"scene": "Fuzz", "objects": [
  {"name": "Buttons", "children": [
    {"name": "0", "components": [{"type": "Text", "text": "label"}, {"type": "RawImage"}]},
    {"name": "1", "components": [{"type": "Text", "text": "label"}, {"type": "RawImage"}]},
    {"name": "2", "components": [{"type": "Text", "text": "label"}, {"type": "RawImage"}]},
    {"name": "3", "components": [{"type": "Text", "text": "label"}, {"type": "RawImage"}]},
    {"name": "4", "components": [{"type": "Text", "text": "label"}, {"type": "RawImage"}]},
    {"name": "5", "components": [{"type": "Text", "text": "label"}, {"type": "RawImage"}]}]},
  {"name": "Title", "components": [{"type": "Text", "text": "scene"}]},
  {"name": "SubHeading", "components": [{"type": "Text", "text": "scene"}]},
  {"name": "Content", "components": [{"type": "Text", "text": "scene"}]},
  {"name": "ImageHolder", "components": [{"type": "RawImage"}]},
  {"name": "ArticleButton", "active": false, "components": [{"type": "Text", "text": "scene"}]},
  {"name": "ErrorPanel", "active": false},
  {"name": "News", "components": [{"type": "DownloadArticles", "TextUrl": "fuzz:",
    "buttonlist": ["Buttons/0", "Buttons/1", "Buttons/2", "Buttons/3", "Buttons/4", "Buttons/5"],
    "Title": "Title", "SubHeading": "SubHeading", "Content": "Content", "ArticleButton": "ArticleButton",
    "ImageHolder": "ImageHolder", "PanelHolder_Error": "ErrorPanel"}]}]})";

// engine is declared last and so destroyed first, while the web, network and opener given to it
// still exist. The frame service captures this, so a World must stay where it was built, as the
// static one does.
struct World {
    World() {
        registerUiComponents(registry);
        registerNewsComponents(registry);
        engine.services().provide<Web>(web);
        engine.services().provide<Network>(network);
        engine.services().provide<UrlOpener>(opener);
        engine.addFrameService(Engine::Phase::Async, [this] { web.poll(); });
    }
    ComponentRegistry registry;
    Assets assets{".", [](const std::string&) { return Pixels{}; }};
    ScriptedWeb web;
    FixedNetwork network;
    RecordingUrlOpener opener;
    Engine engine;
};

// Aborts instead of using assert, which would vanish in a build with NDEBUG.
void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    const std::string article(reinterpret_cast<const char*>(data), size);
    // The addresses fuzz:1.txt to fuzz:6.txt begin with the scene's TextUrl. With the same text in
    // all six, the title expected below does not depend on the button.
    for (int n = 1; n <= 6; ++n) world.web.serve("fuzz:" + std::to_string(n) + ".txt", article);
    Scene& scene = world.engine.scenes().install(
        loadSceneText(world.engine, SceneSources{world.registry, world.assets, nullptr}, kScene, "fuzz.json"));
    for (int i = 0; i < 14; ++i) world.engine.step(1.0 / 60);

    const auto lines = splitLines(article);
    auto& news = *scene.find("News")->get<DownloadArticles>();
    // Holds for every input, the empty one included: six entries in both lists after the 14 steps.
    check(news.ArticleText.size() == 6 && news.ArticleImage.size() == 6);
    const auto title = [&] { return scene.find("Title")->get<Text>()->text; };
    // Three names within 0 to 5, one that is no number, and the two numbers just outside the
    // range.
    for (const char* name : {"0", "3", "5", "x", "-1", "6"}) {
        SceneObject& pressed = *scene.find("Buttons/0");
        pressed.setName(name);
        scene.select(&pressed);
        const std::string before = title();
        world.engine.guard("press", [&] { news.Define_ButtonPress_News(); });
        world.engine.guard("link", [&] { news.ArticleButtonPress(); });
        // Restored before the next round, which looks the button up as Buttons/0 again.
        pressed.setName("0");
        // A press may leave the title alone or set it to the article's second line; with fewer
        // than two lines it must stay unchanged.
        check(title() == before || (lines.size() > 1 && title() == lines[1]));
    }
    // Only the fifth or seventh line may be opened. at() throws when the article is too short to
    // have the line, so an address opened then fails as well.
    for (const std::string& url : world.opener.opened) check(url == lines.at(4) || url == lines.at(6));
    world.opener.opened.clear();
    return 0;
}
