/*
 * Builds a menu scene as JSON text and gives gtest tests a running engine to load it into. A test
 * scripts its replies with the serve helpers, calls load or loadAndDownload, steps frames, presses
 * buttons and reads the outcome back through helpers that take object paths. Requests go through
 * the recording web, which notes URL and frame in `sent`, to the scripted web, whose poll runs in
 * the engine's Async phase. Log lines gather in `log` until takeLog empties it. A scene has to be
 * loaded before the lookup helpers are used, because they search the current one.
 */
#pragma once
// The menu scene in miniature, built from scene JSON: the menu controller and the article
// downloader on one object, five sub-menus, panels, the six article buttons and the news
// panel. Around it a scripted web answering in its frame service, a fixed network and a
// recording URL opener, all on the fixed clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "news/DownloadArticles.h"
#include "news/NewsComponents.h"
#include "platform/anim/AnimComponents.h"
#include "platform/anim/AnimationController.h"
#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/SceneManager.h"
#include "platform/image/ImageCodec.h"
#include "platform/net/Reachability.h"
#include "platform/net/RecordingWeb.h"
#include "platform/net/ScriptedWeb.h"
#include "platform/system/RecordingUrlOpener.h"
#include "platform/ui/Button.h"
#include "platform/ui/UiComponents.h"
#include "platform/ui/Widgets.h"
#include "shell/MenuManager.h"
#include "shell/ShellComponents.h"

namespace velmora::testing {

// Seconds per engine step: 14 steps cover 14/60, about 0.23 s of engine time.
constexpr double kFrame = 1.0 / 60;
// Serves both as the scene's TextUrl and as the prefix of the scripted replies, so requests and
// replies meet on the same URLs. The trailing slash is needed because file names are appended
// directly, as in kBase + "1.txt".
constexpr const char* kBase = "http://news.test/latest/";

struct MenuSceneOptions {
    bool downloaderEnabled = true;  // disabled: its start-up never runs, so nothing is fetched
    int menuID = 0;
    // How many entries SubMenu_Holder gets, from 0 to 5, since menuScene takes them from a table
    // of five names. The sub-menu objects themselves are in the scene whatever the count.
    int subMenus = 5;
};

// Returns the six buttons as comma-separated JSON objects without enclosing brackets; menuScene
// puts them inside the News object's children array. They are named "0" to "5", whereas the served
// article files count from 1 to 6. Both click bindings sit on the same button, the menu's listed
// before the downloader's.
inline std::string articleButtons() {
    std::string out;
    for (int k = 0; k < 6; ++k) {
        const std::string n = std::to_string(k);
        // The comma goes before each button except the first, because JSON allows none after the
        // last element.
        out += std::string(k ? "," : "") + R"({"name": ")" + n + R"(", "components": [{"type": "Button", "onClick": [
            {"object": "Managers", "action": "MenuManager.Define_ButtonPress_SubMenu"},
            {"object": "Managers", "action": "DownloadArticles.Define_ButtonPress_News"}]}],
          "children": [{"name": "Label", "components": [{"type": "Text", "text": "scene label )" +
               n + R"("}]}, {"name": "Image", "components": [{"type": "RawImage"}]}]})";
    }
    return out;
}

// Splices the options into fixed JSON. The component fields refer to objects by full path from the
// root, so renaming or moving an object in the hierarchy means changing its path in the Managers
// part too, and in the tests that look it up.
inline std::string menuScene(const MenuSceneOptions& o) {
    std::string subMenus;
    // The order sets the index in SubMenu_Holder, AR at 0 up to News at 4, and the names have to
    // match the children of SubMenus. With subMenus at 2 the list holds Canvas/SubMenus/AR and
    // Canvas/SubMenus/Services.
    const char* names[] = {"AR", "Services", "About", "Contact", "News"};
    for (int i = 0; i < o.subMenus; ++i)
        subMenus += std::string(i ? ", " : "") + "\"Canvas/SubMenus/" + names[i] + "\"";
    return R"({"scene": "Menu", "objects": [
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "AnimationController", "bools": ["Show"]}],
   "children": [
    {"name": "Menu_Holder", "active": false, "children": [
      {"name": "Btn Augmented Reality", "components": [{"type": "Button", "onClick": [{"object": "Managers", "action": "MenuManager.Define_ButtonPress_Menu"}]}]},
      {"name": "Btn Latest News", "components": [{"type": "Button", "onClick": [{"object": "Managers", "action": "MenuManager.Define_ButtonPress_Menu"}]}]}]},
    {"name": "SubMenus", "children": [
      {"name": "AR", "active": false}, {"name": "Services", "active": false}, {"name": "About", "active": false},
      {"name": "Contact", "active": false}, {"name": "News", "active": false, "children": [)" +
           articleButtons() + R"(]}]},
    {"name": "Panels", "children": [
      {"name": "AR0", "active": false}, {"name": "AR1", "active": false},
      {"name": "S0", "active": false}, {"name": "S1", "active": false}, {"name": "S2", "active": false},
      {"name": "A0", "active": false}, {"name": "C0", "active": false},
      {"name": "NewsPanel", "active": false, "children": [
        {"name": "Title", "components": [{"type": "Text", "text": "scene title"}]},
        {"name": "SubHeading", "components": [{"type": "Text", "text": "scene sub-heading"}]},
        {"name": "Content", "components": [{"type": "Text", "text": "scene content"}]},
        {"name": "ImageHolder", "children": [{"name": "Picture", "components": [{"type": "RawImage"}]}]},
        {"name": "ArticleButton", "active": false, "components": [{"type": "Button", "onClick": [{"object": "Managers", "action": "DownloadArticles.ArticleButtonPress"}]}],
         "children": [{"name": "Label", "components": [{"type": "Text", "text": "scene link label"}]}]}]}]},
    {"name": "ErrorPanel", "active": false},
    {"name": "BackgroundFade", "active": false},
    {"name": "PanelFade", "active": false},
    {"name": "LoadingPanel", "active": false},
    {"name": "ButtonBack", "active": false}]},
  {"name": "Managers", "components": [
    {"type": "MenuManager", "PanelFade": "Canvas/PanelFade", "LoadingPanel": "Canvas/LoadingPanel",
     "BackgroundFade": "Canvas/BackgroundFade", "ButtonBack": "Canvas/ButtonBack", "Canvas": "Canvas",
     "Menu_Holder": "Canvas/Menu_Holder", "SubMenu_Holder": [)" +
           subMenus + R"(],
     "PanelHolder_AugmentedReality": ["Canvas/Panels/AR0", "Canvas/Panels/AR1"],
     "PanelHolder_OurServices": ["Canvas/Panels/S0", "Canvas/Panels/S1", "Canvas/Panels/S2"],
     "PanelHolder_AboutUs": ["Canvas/Panels/A0"], "PanelHolder_ContactUs": ["Canvas/Panels/C0"],
     "PanelHolder_LatestNews": ["Canvas/Panels/NewsPanel"], "PanelHolder_Error": "Canvas/ErrorPanel",
     "menuID": )" +
           std::to_string(o.menuID) + R"(},
    {"type": "DownloadArticles", "enabled": )" +
           (o.downloaderEnabled ? "true" : "false") + R"(, "TextUrl": ")" + kBase + R"(",
     "buttonlist": ["Canvas/SubMenus/News/0", "Canvas/SubMenus/News/1", "Canvas/SubMenus/News/2",
                    "Canvas/SubMenus/News/3", "Canvas/SubMenus/News/4", "Canvas/SubMenus/News/5"],
     "Title": "Canvas/Panels/NewsPanel/Title", "SubHeading": "Canvas/Panels/NewsPanel/SubHeading",
     "Content": "Canvas/Panels/NewsPanel/Content", "ArticleButton": "Canvas/Panels/NewsPanel/ArticleButton",
     "ImageHolder": "Canvas/Panels/NewsPanel/ImageHolder", "PanelHolder_Error": "Canvas/ErrorPanel",
     "PictureUnavailable": "content/menu/news/picture-unavailable.png"}]}]})";
}

// A small real JPEG whose first pixel's red channel is `red`.
inline std::string jpegBytes(int red) {
    // Four by four pixels with four bytes each make 64 bytes, starting as zero.
    Pixels p{4, 4, std::vector<std::uint8_t>(4 * 4 * 4, 0)};
    // Steps one pixel at a time and gives them all the same colour with full alpha. JPEG is lossy,
    // so a decoded red value may differ slightly from the one given here, and tests should compare
    // it with a tolerance.
    for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = static_cast<std::uint8_t>(red);
        p.rgba[i + 3] = 255;
    }
    const auto bytes = encodeJpeg(p, 95);
    return {bytes.begin(), bytes.end()};
}

// One request as it passed the recording web, with the engine's frame number at that moment. The
// defaulted comparison lets a test compare a whole list of requests, timing included.
struct Sent {
    std::string url;
    std::uint64_t frame;
    friend bool operator==(const Sent&, const Sent&) = default;
};

// Fixture that owns the services and the engine that uses them. Member order matters: members are
// destroyed in reverse, so the engine goes first while the log, the webs and the registry still
// exist.
class MenuWorld : public ::testing::Test {
protected:
    MenuWorld() {
        // Component types are registered before any scene is loaded, since the loader looks up the
        // JSON "type" names in this registry.
        registerUiComponents(registry);
        registerAnimComponents(registry);
        registerShellComponents(registry);
        registerNewsComponents(registry);
        // The sink writes into a member through `this`, which works for the engine's whole life
        // because `log` is declared before it.
        engine.log().addSink([this](std::string_view line) { log.emplace_back(line); });
        engine.services().provide<Web>(web);
        engine.services().provide<Network>(network);
        engine.services().provide<UrlOpener>(opener);
        // Scripted replies are polled from inside engine.step, so a test has to step frames for
        // downloads to move on.
        engine.addFrameService(Engine::Phase::Async, [this] { scripted.poll(); });
    }

    // Serves article files and pictures 1 to 6 under kBase.
    void serveArticle(int n, const std::string& text) { scripted.serve(kBase + std::to_string(n) + ".txt", text); }
    // The red channel tells pictures apart: picture 1 has 40 and picture 6 has 240. A seventh
    // would be 280, which no longer fits a byte and would become 24.
    void servePicture(int n) { scripted.serve(kBase + std::to_string(n) + ".jpg", jpegBytes(40 * n)); }
    // Needs at least six texts, the first belonging to article 1; at() throws std::out_of_range on
    // a shorter list, and entries after the sixth are ignored.
    void serveAll(const std::vector<std::string>& texts) {
        for (int n = 1; n <= 6; ++n) {
            serveArticle(n, texts.at(static_cast<std::size_t>(n - 1)));
            servePicture(n);
        }
    }

    // Only installs the scene and steps no frame, so a test can look at or change things before
    // the first step.
    void load(const MenuSceneOptions& options = {}) {
        engine.scenes().install(
            loadSceneText(engine, SceneSources{registry, assets, nullptr}, menuScene(options), "menu-test.json"));
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine.step(kFrame);
    }
    // Start-up, then every download handed back and applied.
    void loadAndDownload(const MenuSceneOptions& options = {}) {
        load(options);
        frames(14);
    }

    [[nodiscard]] Scene& scene() const { return engine.scenes().current(); }
    // Throws on an unknown path, so a mistyped path fails the test with its name instead of
    // dereferencing null.
    [[nodiscard]] SceneObject& at(const std::string& path) const {
        SceneObject* o = scene().find(path);
        if (o == nullptr) throw std::runtime_error("no object " + path);
        return *o;
    }
    [[nodiscard]] bool active(const std::string& path) const { return at(path).activeInHierarchy(); }
    // The path may name a parent: for Canvas/SubMenus/News/0 the Text is on the child Label. There
    // must be a Text in that tree, as the result is dereferenced unchecked.
    [[nodiscard]] std::string text(const std::string& path) const { return at(path).findInTree<Text>()->text; }
    // Gives the texture's name, or "none" while the RawImage has no texture.
    [[nodiscard]] std::string picture(const std::string& path) const {
        const auto& t = at(path).findInTree<RawImage>()->texture;
        return t ? t->name() : "none";
    }
    [[nodiscard]] DownloadArticles& news() const { return *at("Managers").get<DownloadArticles>(); }
    [[nodiscard]] MenuManager& menu() const { return *at("Managers").get<MenuManager>(); }
    [[nodiscard]] bool show() const { return at("Canvas").get<AnimationController>()->getBool("Show"); }

    // Presses a visible button as the visitor would: it is selected, then its bindings run.
    void press(const std::string& path) { ASSERT_TRUE(at(path).get<Button>()->press()) << path; }
    // Runs `action` as a press of a selected element with this name.
    template <class Action>
    void pressNamed(const std::string& name, Action action) {
        // Borrows an existing panel and renames it, so a test can try names that no button in the
        // scene has. While the action runs, the path Canvas/Panels/AR0 does not lead to this
        // object. The name is put back only after the action returns, so the action must not throw
        // out of here; the selection stays on the panel.
        SceneObject& pressed = at("Canvas/Panels/AR0");
        pressed.setName(name);
        scene().select(&pressed);
        action();
        pressed.setName("AR0");
    }
    // The handler takes no argument; the name reaches it only through the selected object.
    void pressArticle(const std::string& name) {
        pressNamed(name, [this] { engine.guard("press", [this] { news().Define_ButtonPress_News(); }); });
    }
    // Hands over the lines gathered so far and leaves the log empty, so a second call returns only
    // what was logged in between.
    std::vector<std::string> takeLog() { return std::exchange(log, {}); }

    ComponentRegistry registry;
    // Relative asset paths such as the PictureUnavailable image resolve under the source tree, so
    // that file is really decoded.
    Assets assets{VELMORA_SOURCE_DIR, decodeImageFile};
    ScriptedWeb scripted;
    std::vector<Sent> sent;
    RecordingWeb web{scripted, [this](const std::string& url) { sent.push_back({url, engine.frame()}); }};
    FixedNetwork network;
    RecordingUrlOpener opener;
    std::vector<std::string> log;
    // Mutable so that the const helpers above can still hand out non-const scene objects.
    mutable Engine engine;  // last: its scene ends before the services it uses
};

}  // namespace velmora::testing
