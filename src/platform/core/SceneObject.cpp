/*
 * Keeps a tree of named objects and tells components when they are created, enabled and disabled.
 * Before the scene is live, attaching and switching objects only record state; once it is live
 * they also run the component callbacks at once, through the engine's guard. Those callbacks
 * follow the cached activeInHierarchy_, which an object derives from its own flag and its parent's
 * cached one, so a parent is brought up to date before its children.
 */
#include "platform/core/SceneObject.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/WorldTransform.h"

namespace velmora {

SceneObject::SceneObject(std::string name, Scene& scene, SceneObject* parent)
    : name_(std::move(name)), scene_(&scene), parent_(parent) {}

SceneObject::~SceneObject() = default;

Engine& SceneObject::engine() const { return scene_->engine(); }

std::string SceneObject::path() const {
    std::vector<const std::string*> names;
    std::size_t length = 0;
    for (const SceneObject* at = this; at != nullptr; at = at->parent_) {
        names.push_back(&at->name_);
        // The extra 1 is for a slash; the root needs none, so Canvas/Menu reserves 12 for its 11
        // characters.
        length += at->name_.size() + 1;
    }
    std::string path;
    path.reserve(length);
    for (auto name = names.rbegin(); name != names.rend(); ++name) {
        if (name != names.rbegin()) path += '/';
        path += **name;
    }
    return path;
}

SceneObject& SceneObject::createChild(std::string name) {
    children_.push_back(std::make_unique<SceneObject>(std::move(name), *scene_, this));
    SceneObject& child = *children_.back();
    // A new object's cached flag is false, so without this it would count as inactive even under
    // an active parent.
    if (scene_->live()) child.computeHierarchy();
    return child;
}

SceneObject* SceneObject::find(std::string_view relativePath) const {
    const auto slash = relativePath.find('/');
    const std::string_view head = relativePath.substr(0, slash);
    for (const auto& child : children_) {
        // The first child of that name decides: if the rest of the path is missing below it, a
        // later child with the same name is not tried.
        if (child->name_ == head) {
            if (slash == std::string_view::npos) return child.get();
            return child->find(relativePath.substr(slash + 1));
        }
    }
    return nullptr;
}

Vec3 SceneObject::worldPosition() const {
    const glm::vec4 p = worldMatrix(*this)[3];
    return {p.x, p.y, p.z};
}

// Scale does not turn: with uniform scales (all the scenes use) the rotations alone compose.
Quat SceneObject::worldRotation() const {
    return parent_ ? parent_->worldRotation() * transform.localRotation : transform.localRotation;
}

void SceneObject::setWorldPosition(Vec3 position) {
    if (!parent_) {
        transform.localPosition = position;
        return;
    }
    const glm::vec4 local = glm::inverse(worldMatrix(*parent_)) * glm::vec4(position.x, position.y, position.z, 1);
    transform.localPosition = {local.x, local.y, local.z};
}

void SceneObject::setWorldRotation(Quat rotation) {
    const Quat parent = parent_ ? parent_->worldRotation() : Quat{};
    // The conjugate undoes the parent's turn, which holds for unit quaternions only.
    transform.localRotation = Quat{parent.w, -parent.x, -parent.y, -parent.z} * rotation;
}

void SceneObject::attach(std::unique_ptr<Component> component, const std::string& typeName) {
    Component& c = *component;
    c.object_ = this;
    c.typeName_ = typeName;
    components_.push_back(std::move(component));
    ++scene_->attachments_;
    if (!scene_->live()) return;
    Engine& e = engine();
    e.registerFrameStep(c);
    c.created_ = true;
    e.guard(typeName + " creation", [&c] { c.onCreate(); });
    // Tested after onCreate, so a component disabled in there gets neither onEnable nor a queued
    // start.
    if (c.enabled_ && activeInHierarchy_) {
        c.enabledCalled_ = true;
        e.guard(typeName + " enabling", [&c] { c.onEnable(); });
        e.queueStart(c);
    }
}

void SceneObject::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    if (scene_->live()) refreshHierarchy();
}

void SceneObject::computeHierarchy() {
    activeInHierarchy_ = activeSelf_ && (parent_ == nullptr || parent_->activeInHierarchy_);
    for (const auto& child : children_) child->computeHierarchy();
}

void SceneObject::refreshHierarchy() {
    const bool active = activeSelf_ && (parent_ == nullptr || parent_->activeInHierarchy_);
    // Everything below depends on this value and its own flags, so the walk can stop: an object
    // switched off itself stays inactive when its parent comes on, and its subtree is left alone.
    if (activeInHierarchy_ == active) return;
    activeInHierarchy_ = active;
    Engine& e = engine();
    // By index, since a callback may attach a component and reallocate the vector; one added on
    // the way is visited too, and enabledCalled_ spares it a second onEnable.
    for (std::size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (c.destroyed_) continue;
        // Deactivation ends a component's sequences even while the component is disabled.
        if (!active) e.endSequencesOf(c);
        if (!c.enabled_) continue;
        if (active && !c.enabledCalled_) {
            c.enabledCalled_ = true;
            e.guard(c.typeName() + " enabling", [&c] { c.onEnable(); });
            if (!c.started_) e.queueStart(c);
        } else if (!active && c.enabledCalled_) {
            c.enabledCalled_ = false;
            e.guard(c.typeName() + " disabling", [&c] { c.onDisable(); });
        }
    }
    for (std::size_t i = 0; i < children_.size(); ++i) {
        children_[i]->refreshHierarchy();
    }
}

}  // namespace velmora
