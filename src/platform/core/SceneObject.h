#pragma once
// A scene object: a named node of a scene with an own active flag, children, components
// and a transform. "Active in hierarchy" means itself and every ancestor are active.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"
#include "platform/core/TypeName.h"

namespace velmora {

class Scene;
class Engine;

struct Transform {
    Vec3 localPosition;
    Quat localRotation;
    Vec3 localScale{1, 1, 1};
};

class SceneObject {
public:
    SceneObject(std::string name, Scene& scene, SceneObject* parent);
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;
    ~SceneObject();

    [[nodiscard]] const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    [[nodiscard]] std::string path() const;
    [[nodiscard]] Scene& scene() const { return *scene_; }
    [[nodiscard]] Engine& engine() const;

    [[nodiscard]] bool activeSelf() const { return activeSelf_; }
    [[nodiscard]] bool activeInHierarchy() const { return activeInHierarchy_; }
    // Deactivating suspends every component below and ends their timed sequences;
    // activating runs the enabling operation of the enabled components below.
    void setActive(bool active);

    [[nodiscard]] SceneObject* parent() const { return parent_; }
    [[nodiscard]] const std::vector<std::unique_ptr<SceneObject>>& children() const { return children_; }
    SceneObject& createChild(std::string name);
    // A descendant by a relative path of names separated by '/'; null when absent.
    [[nodiscard]] SceneObject* find(std::string_view relativePath) const;

    Transform transform;
    void setLocalEulerAngles(Vec3 degrees) { transform.localRotation = Quat::euler(degrees); }
    // World-space reads and writes through the whole ancestor chain (WorldTransform.h).
    [[nodiscard]] Vec3 worldPosition() const;
    [[nodiscard]] Quat worldRotation() const;
    void setWorldPosition(Vec3 position);
    void setWorldRotation(Quat rotation);

    template <class T, class... Args>
    T& addComponent(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& component = *owned;
        static const std::string kTypeName = typeName<T>();
        attach(std::move(owned), kTypeName);
        return component;
    }
    void attach(std::unique_ptr<Component> component, const std::string& typeName);
    [[nodiscard]] const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // The component of kind T on this very object.
    template <class T>
    [[nodiscard]] T* get() const {
        for (const auto& c : components_) {
            if (auto* typed = dynamic_cast<T*>(c.get())) return typed;
        }
        return nullptr;
    }
    // The first T on an active object: this object first, then its descendants depth first.
    template <class T>
    [[nodiscard]] T* firstActive() const {
        if (!activeInHierarchy_) return nullptr;
        if (T* own = get<T>()) return own;
        for (const auto& child : children_) {
            if (T* found = child->firstActive<T>()) return found;
        }
        return nullptr;
    }
    // The first T on this object or beneath it, depth first, inactive objects included.
    template <class T>
    [[nodiscard]] T* findInTree() const {
        if (T* own = get<T>()) return own;
        for (const auto& child : children_) {
            if (T* found = child->findInTree<T>()) return found;
        }
        return nullptr;
    }
    // Every T on this object and its descendants, inactive ones included, depth first.
    template <class T>
    [[nodiscard]] std::vector<T*> collectAll() const {
        std::vector<T*> found;
        collectInto(found);
        return found;
    }

private:
    friend class Scene;
    template <class T>
    void collectInto(std::vector<T*>& found) const {
        for (const auto& c : components_) {
            if (auto* typed = dynamic_cast<T*>(c.get())) found.push_back(typed);
        }
        for (const auto& child : children_) child->collectInto(found);
    }
    // Brings this object and its descendants in line with their flags, running the
    // enabling and disabling operations of the components whose state changes.
    void refreshHierarchy();
    void computeHierarchy();

    std::string name_;
    Scene* scene_;
    SceneObject* parent_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

}  // namespace velmora
