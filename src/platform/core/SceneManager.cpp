/*
 * Holds one current scene and replaces it either at once or from two queues. load and install act
 * immediately, loadByIndex queues a name for settle, and loadAsync queues a name with its handle
 * for completeAsync. Both queues go through replaceWith, which builds the next scene before the
 * current one is dropped, so a failed build is reported and the current scene stays.
 */
#include "platform/core/SceneManager.h"

#include "platform/core/Engine.h"

namespace velmora {

SceneManager::SceneManager(Engine& engine) : engine_(engine) {}

SceneManager::~SceneManager() { current_.reset(); }

Scene& SceneManager::current() const {
    if (!current_) throw Error("no scene is loaded");
    return *current_;
}

Scene& SceneManager::install(std::unique_ptr<Scene> scene) {
    current_.reset();  // the old scene ends before the new one goes live
    current_ = std::move(scene);
    ++loadCount_;
    current_->goLive();
    const std::string name = current_->name();
    for (const auto& listener : listeners_) listener(name);
    return *current_;
}

Scene& SceneManager::load(const std::string& name) {
    if (!builder_) throw Error("no scene builder is set");
    return install(builder_(engine_, name));
}

AsyncHandle SceneManager::loadAsync(const std::string& name) {
    auto operation = std::make_shared<AsyncOperation>();
    asyncLoads_.push_back({name, operation});
    return operation;
}

void SceneManager::loadByIndex(int index) {
    // With three names in the build order, 0 to 2 are accepted, while -1 and 3 log a line and
    // queue nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= buildOrder_.size()) {
        engine_.log().write("no scene has build index " + std::to_string(index) + "; the current scene stays");
        return;
    }
    immediateLoads_.push_back(buildOrder_[static_cast<std::size_t>(index)]);
}

void SceneManager::replaceWith(const std::string& name, const AsyncHandle& operation) {
    std::unique_ptr<Scene> next;
    try {
        if (!builder_) throw Error("no scene builder is set");
        next = builder_(engine_, name);
    } catch (const std::exception& e) {
        engine_.reportFailure("loading scene " + name, e.what());
        // The handle finishes on failure too; otherwise a sequence waiting on it would never
        // resume.
        if (operation) operation->finish();
        return;
    }
    install(std::move(next));
    if (operation) operation->finish();
}

void SceneManager::settle() {
    while (!immediateLoads_.empty()) {
        // Copied because the erase destroys the queued string. A load queued while the new scene
        // goes live is picked up by this same loop.
        const std::string name = immediateLoads_.front();
        immediateLoads_.erase(immediateLoads_.begin());
        replaceWith(name, nullptr);
    }
}

void SceneManager::completeAsync() {
    // Moved out first, so loads requested while a scene goes live wait for the next call, and
    // putting back those not ready does not disturb the loop.
    auto loads = std::move(asyncLoads_);
    asyncLoads_.clear();
    for (const Pending& p : loads) {
        if (ready(p.name)) {
            replaceWith(p.name, p.operation);
        } else {
            asyncLoads_.push_back(p);
        }
    }
}

}  // namespace velmora
