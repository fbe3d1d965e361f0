/*
 * Carries a scene from plain data to running and back to nothing. Roots are added while it is
 * being built, goLive registers the components with the engine and runs their opening callbacks,
 * and the destructor runs the closing ones. Both ends first gather the components into a list and
 * then make whole passes over it, so one stage finishes for the scene before the next begins.
 * Flags on each component record which callbacks it has had.
 */
#include "platform/core/Scene.h"

#include "platform/core/Engine.h"

namespace velmora {

Scene::Scene(Engine& engine, std::string name) : engine_(&engine), name_(std::move(name)) {}

Scene::~Scene() {
    selected_ = nullptr;
    std::vector<Component*> all;
    forEachObject([&](SceneObject& object) {
        for (const auto& c : object.components()) all.push_back(c.get());
    });
    for (Component* c : all) engine_->endSequencesOf(*c);
    if (live_) {
        for (Component* c : all) {
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                engine_->guard(c->typeName() + " disabling", [c] { c->onDisable(); });
            }
        }
        for (Component* c : all) {
            if (c->created_) engine_->guard(c->typeName() + " destruction", [c] { c->onDestroy(); });
            c->destroyed_ = true;
        }
    }
    // Has to come before roots_.clear(), while the component references are still valid.
    for (Component* c : all) engine_->forget(*c);
    roots_.clear();
}

SceneObject& Scene::createRoot(std::string name) {
    roots_.push_back(std::make_unique<SceneObject>(std::move(name), *this, nullptr));
    SceneObject& root = *roots_.back();
    if (live_) root.computeHierarchy();
    return root;
}

SceneObject* Scene::find(std::string_view path) const {
    const auto slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    // A root that matches by name but lacks the rest of the path does not end the search; a later
    // root of that name is tried too.
    for (const auto& root : roots_) {
        if (root->name() == head) {
            if (slash == std::string_view::npos) return root.get();
            if (SceneObject* found = root->find(path.substr(slash + 1))) return found;
        }
    }
    return nullptr;
}

void Scene::goLive() {
    if (live_) return;
    live_ = true;
    for (const auto& root : roots_) root->computeHierarchy();
    std::vector<Component*> all;
    forEachObject([&](SceneObject& object) {
        for (const auto& c : object.components()) all.push_back(c.get());
    });
    for (Component* c : all) {
        engine_->registerFrameStep(*c);
        c->created_ = true;
        engine_->guard(c->typeName() + " creation", [c] { c->onCreate(); });
    }
    for (Component* c : all) {
        // Tested after the whole creation pass, so a component switched off during onCreate gets
        // no onEnable.
        if (c->enabled_ && c->object().activeInHierarchy() && !c->enabledCalled_ && !c->destroyed_) {
            c->enabledCalled_ = true;
            engine_->guard(c->typeName() + " enabling", [c] { c->onEnable(); });
            if (!c->started_) engine_->queueStart(*c);
        }
    }
}

}  // namespace velmora
