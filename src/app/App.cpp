/*
 * Puts one run of the app together and takes it apart again. The constructor reads the settings,
 * sizes the picture budget from them, tells the scene manager how to build a scene by name, offers
 * settings and assets as engine services, and makes the platform last, since that is handed the
 * app itself. Settings files can be read again later through the same path as at the start.
 */
#include "app/App.h"

#include <filesystem>

#include "app/Modules.h"
#include "app/Platform.h"
#include "platform/config/AgencyContent.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/SceneManager.h"
#include "platform/image/ImageCodec.h"

#ifndef VELMORA_DATA_DIR
#define VELMORA_DATA_DIR "."
#endif

namespace velmora {

namespace {

SettingsSchema makeSchema() {
    SettingsSchema schema;
    declareAllSettings(schema);
    return schema;
}

ComponentRegistry makeRegistry(const AppOptions& options) {
    ComponentRegistry registry;
    registerAllComponents(registry);
    if (options.extraComponents) options.extraComponents(registry);
    return registry;
}

std::size_t pictureBudgetBytes(const Settings& settings) {
    constexpr std::int64_t kMostMb = 1 << 16;  // 64 GB
    // The range is checked before the shift, so a negative value never becomes a huge unsigned
    // one. A setting of 256 gives 256 << 20 = 268435456 bytes.
    const std::int64_t mb = settings.integer("pictures.budget_mb");
    if (mb < 1 || mb > kMostMb) throw Error("setting pictures.budget_mb must be from 1 to " + std::to_string(kMostMb));
    return static_cast<std::size_t>(mb) << 20;
}

std::string absolute(const std::string& dir) { return std::filesystem::absolute(dir).lexically_normal().string(); }

}  // namespace

std::string defaultDataDir() { return VELMORA_DATA_DIR; }

// Members are initialised in the order the class declares them, and that order matters:
// `readSettings` needs `options_`, `dataDir_` and `schema_` already set, and the budget needs
// `settings_`.
App::App(const AppOptions& options, Mode mode, const Observers& observers)
    : options_(options),
      dataDir_(absolute(options.dataDir.empty() ? defaultDataDir() : options.dataDir)),
      registry_(makeRegistry(options)),
      schema_(makeSchema()),
      settings_(readSettings()),
      pictures_(pictureBudgetBytes(settings_)),
      pictureWork_(mode == Mode::Window ? WorkQueue::Mode::Thread : WorkQueue::Mode::Inline),
      assets_(dataDir_, decodeImageFile, &pictures_) {
    // The runner (and a build without threads) decodes each picture when it is first drawn.
    if (!pictureWork_.inlined()) assets_.decodeAheadOn(&pictureWork_);
    if (observers.log) engine_.log().addSink(observers.log);
    SceneManager& scenes = engine_.scenes();
    scenes.setBuildOrder({"Menu", "AR"});
    // Takes the settings by address at each build, so a scene loaded after `replaceSettings` is
    // built with the new ones. "Menu" is loaded from scenes/Menu.json.
    scenes.setBuilder([this](Engine& engine, const std::string& name) {
        return loadScene(engine, SceneSources{registry_, assets_, &settings_}, "scenes/" + name + ".json");
    });
    if (observers.sceneLoaded) scenes.onLoaded(observers.sceneLoaded);
    engine_.services().provide<Settings>(settings_);
    engine_.services().provide<Assets>(assets_);
    engine_.services().provide<OfflineChoice>(offlineChoice_);
    platform_ = std::make_unique<Platform>(*this, mode, observers);
}

std::vector<std::string> App::settingsFiles() const {
    return {options_.settingsFile.empty() ? dataDir_ + "/config/settings.toml" : options_.settingsFile,
            options_.contentFile.empty() ? agencyContentFile(dataDir_) : options_.contentFile};
}

Settings App::readSettings() const {
    return Settings::loadFiles(schema_, settingsFiles(), options_.overrides, dataDir_);
}

App::~App() {
    // Scenes end before the backends their components use.
    engine_.scenes().unload();
}

}  // namespace velmora
