#pragma once
// Scenes by name and by build index. Every load replaces the current scene: the old
// scene's components end with their sequences, the new scene's start afresh.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/AsyncOperation.h"
#include "platform/core/Scene.h"

namespace velmora {

class Engine;

class SceneManager {
public:
    // Builds a scene by name; throws an Error with a clear message when it cannot.
    using Builder = std::function<std::unique_ptr<Scene>(Engine&, const std::string& name)>;

    explicit SceneManager(Engine& engine);
    ~SceneManager();

    void setBuilder(Builder builder) { builder_ = std::move(builder); }
    // The scenes in build order: index 0 is the first name.
    void setBuildOrder(std::vector<std::string> names) { buildOrder_ = std::move(names); }
    [[nodiscard]] const std::vector<std::string>& buildOrder() const { return buildOrder_; }
    // Says whether a scene's files are in place. An asynchronous load waits for it while the
    // current scene runs on behind its loading panel; a host whose files arrive later (a
    // page fetching them) starts fetching on the first ask. Without one every scene is ready.
    using Readiness = std::function<bool(const std::string& name)>;
    void setReadiness(Readiness readiness) { readiness_ = std::move(readiness); }
    [[nodiscard]] bool ready(const std::string& name) const { return !readiness_ || readiness_(name); }
    // Called with a scene's name each time one has finished loading.
    void onLoaded(std::function<void(const std::string&)> listener) { listeners_.push_back(std::move(listener)); }

    [[nodiscard]] bool hasScene() const { return current_ != nullptr; }
    [[nodiscard]] Scene& current() const;

    // Ends the current scene, if any (hosts shutting down).
    void unload() { current_.reset(); }
    // How many scenes have gone live so far: a new value means a new scene.
    [[nodiscard]] std::uint64_t loadCount() const { return loadCount_; }

    // Loads now, outside any callback (hosts, tests).
    Scene& load(const std::string& name);
    // Installs a scene built elsewhere (tests that build scenes in code).
    Scene& install(std::unique_ptr<Scene> scene);
    // Loads as the only scene in the asynchronous phase of the frame; the handle
    // finishes when the new scene is live.
    AsyncHandle loadAsync(const std::string& name);
    // Loads the scene with this build index at the next safe point, before the next
    // frame. An index with no scene behind it leaves the current scene and logs a line.
    void loadByIndex(int index);

    // Engine hooks: pending immediate loads, and the asynchronous phase.
    void settle();
    void completeAsync();

private:
    struct Pending {
        std::string name;
        AsyncHandle operation;
    };
    void replaceWith(const std::string& name, const AsyncHandle& operation);

    Engine& engine_;
    Builder builder_;
    Readiness readiness_;
    std::vector<std::string> buildOrder_;
    std::unique_ptr<Scene> current_;
    std::uint64_t loadCount_ = 0;
    std::vector<Pending> asyncLoads_;
    std::vector<std::string> immediateLoads_;
    std::vector<std::function<void(const std::string&)>> listeners_;
};

}  // namespace velmora
