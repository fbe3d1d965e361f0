#pragma once
// One run of the app: the engine, its registry and settings, the scenes and the platform
// backends. Hosts (the window, the headless runner, tests) make one and drive its frames.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/config/Settings.h"
#include "platform/core/Assets.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"
#include "platform/core/WorkQueue.h"
#include "shell/InternetAccess.h"

namespace velmora {

struct AppOptions {
    std::string dataDir;                 // holds scenes/, content/ and config/
    std::string settingsFile;            // empty: DATA/config/settings.toml
    std::string contentFile;             // empty: DATA/content/agency.toml
    std::vector<std::string> overrides;  // "KEY=VALUE"
    int camera = -1;                     // V4L2 camera whose pictures the AR scene tracks
    std::string cameraFile;              // or a video file played in its place
    // Component types beyond the app's own (tests, demos).
    std::function<void(ComponentRegistry&)> extraComponents;
};

// Where the platform's outputs go. The headless runner writes each to its transcript;
// the window hands them to the system.
struct Observers {
    std::function<void(std::string_view)> log;
    std::function<void(const std::string&)> requestSent;   // a web address requested
    std::function<void(const std::string&)> urlOpened;     // an address handed to the system
    std::function<void(const std::string&)> statRecorded;  // a usage-statistics event
    std::function<void(const std::string&)> mailSent;      // envelope and subject of a mail
    std::function<void(const std::string&)> sceneLoaded;
};

class Platform;

class App {
public:
    enum class Mode { Window, Headless };

    App(const AppOptions& options, Mode mode, const Observers& observers);
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    [[nodiscard]] Engine& engine() { return engine_; }
    [[nodiscard]] const ComponentRegistry& registry() const { return registry_; }
    [[nodiscard]] const Settings& settings() const { return settings_; }
    // The settings and content files read afresh (an Error when they are wrong), and put in
    // place of the current ones where every component already looks.
    [[nodiscard]] Settings readSettings() const;
    void replaceSettings(Settings settings) { settings_ = std::move(settings); }
    // The files `readSettings` reads.
    [[nodiscard]] std::vector<std::string> settingsFiles() const;
    [[nodiscard]] Assets& assets() { return assets_; }
    // What the scenes' pictures and the downloaded ones may hold together once decoded.
    [[nodiscard]] PictureBudget& pictureBudget() { return pictures_; }
    [[nodiscard]] Platform& platform() { return *platform_; }
    [[nodiscard]] const std::string& dataDir() const { return dataDir_; }
    [[nodiscard]] const AppOptions& options() const { return options_; }

private:
    AppOptions options_;
    std::string dataDir_;
    ComponentRegistry registry_;
    SettingsSchema schema_;
    Settings settings_;
    OfflineChoice offlineChoice_;  // for the whole visit, across scene loads
    PictureBudget pictures_;
    WorkQueue pictureWork_;  // the window's scene pictures decode here, ahead of their first frame
    Assets assets_;
    Engine engine_;
    std::unique_ptr<Platform> platform_;
};

// The data folder the build was made from (scenes/, content/, config/).
std::string defaultDataDir();

}  // namespace velmora
