/*
 * Reloads the current scene when its files change. poll() asks FileChanges or, without it,
 * compares a fresh map of file stamps with the last one, and hands over to reload(). That reads
 * settings and scene into locals first and swaps them in only when both have loaded, so an
 * exception on the way leaves the running scene in place for show() to draw the problem on.
 */
#include "app/LiveReload.h"

#include "platform/core/SceneLoader.h"
#include "platform/core/SceneManager.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Widgets.h"

namespace velmora {

namespace fs = std::filesystem;

namespace {

constexpr const char* kProblemObject = "Reload Problem";

}  // namespace

LiveReload::LiveReload(App& app) : app_(app) {
    const std::vector<std::string> settings = app_.settingsFiles();
    changes_ = FileChanges::watch({fs::path(app_.dataDir()) / "scenes"}, {settings.begin(), settings.end()});
    // The first stamps are the baseline; with an empty map the first poll() would take every file
    // for a change.
    if (changes_ == nullptr) seen_ = stamps();
}

std::map<std::string, LiveReload::Stamp> LiveReload::stamps() const {
    std::map<std::string, Stamp> out;
    const auto note = [&out](const fs::path& file) {
        std::error_code error;
        const auto written = fs::last_write_time(file, error);
        // A file that cannot be read for its time is left out, so deleting one makes the maps
        // differ as well.
        if (!error) out[file.string()] = {written, fs::file_size(file, error)};
    };
    std::error_code error;
    for (fs::recursive_directory_iterator it(fs::path(app_.dataDir()) / "scenes", error), end; !error && it != end;
         it.increment(error)) {
        std::error_code unreadable;  // a link loop or a name too long: not a file to watch
        if (it->is_regular_file(unreadable)) note(it->path());
    }
    for (const std::string& file : app_.settingsFiles()) note(file);
    return out;
}

void LiveReload::poll() {
    if (changes_ != nullptr) {
        if (changes_->changed()) reload();
        return;
    }
    auto now = stamps();
    if (now == seen_) return;
    // Stored before the reload, so a broken file is tried once and then again only after another
    // change, not on each frame.
    seen_ = std::move(now);
    reload();
}

bool LiveReload::reload() {
    Engine& engine = app_.engine();
    const std::string name = engine.scenes().current().name();
    try {
        Settings settings = app_.readSettings();
        auto scene =
            loadScene(engine, SceneSources{app_.registry(), app_.assets(), &settings}, "scenes/" + name + ".json");
        // Nothing before this point touches the running app, and both steps that read files are
        // behind it.
        app_.replaceSettings(std::move(settings));
        engine.scenes().install(std::move(scene));
        problem_.clear();
        engine.log().write("Reloaded " + name);
        return true;
    } catch (const std::exception& e) {
        problem_ = e.what();
        engine.log().write("Reload of " + name + " failed: " + problem_);
        show(problem_);
        return false;
    }
}

// A strip across the top of the screen, over everything the scene draws.
void LiveReload::show(const std::string& problem) {
    Scene& scene = app_.engine().scenes().current();
    // A second failure in the same scene only changes the text, so strips do not pile up.
    if (SceneObject* shown = scene.find(std::string(kProblemObject) + "/Strip/Text")) {
        shown->get<Text>()->text = problem;
        return;
    }
    const auto rectOf = [](SceneObject& object, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 size) {
        auto& rect = object.addComponent<RectTransform>();
        rect.anchorMin = anchorMin;
        rect.anchorMax = anchorMax;
        rect.pivot = pivot;
        rect.sizeDelta = size;
    };
    SceneObject& screen = scene.createRoot(kProblemObject);
    rectOf(screen, {0, 0}, {0, 0}, {0, 0}, {1080, 1920});
    screen.addComponent<Canvas>().sortingOrder = 10000;
    SceneObject& strip = screen.createChild("Strip");
    rectOf(strip, {0, 1}, {1, 1}, {0.5f, 1}, {0, 360});
    strip.addComponent<RawImage>().color = {0.55f, 0.08f, 0.1f, 0.94f};
    SceneObject& label = strip.createChild("Text");
    // Anchored to the strip's corners, so the negative size is a margin: 360 high less 40 leaves
    // 320 for the text.
    rectOf(label, {0, 0}, {1, 1}, {0.5f, 0.5f}, {-60, -40});
    auto& text = label.addComponent<Text>();
    text.text = problem;
    text.fontSize = 30;
    text.color = {1, 1, 1, 1};
}

}  // namespace velmora
