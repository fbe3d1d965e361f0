#pragma once
// One loaded scene: its root objects, the UI element selected last, and the switch from
// "being built" to "live" after which the engine drives its components.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/SceneObject.h"

namespace velmora {

class Engine;

class Scene {
public:
    Scene(Engine& engine, std::string name);
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;
    // Ends every sequence, disables and destroys every component, then frees the objects.
    ~Scene();

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] Engine& engine() const { return *engine_; }

    SceneObject& createRoot(std::string name);
    [[nodiscard]] const std::vector<std::unique_ptr<SceneObject>>& roots() const { return roots_; }
    // An object by its path from a root: "Canvas/Menu_Holder/Btn About Us".
    [[nodiscard]] SceneObject* find(std::string_view path) const;

    // Runs creation, then enabling, for every component in tree order. Until then the
    // scene is only data: components attached while building wait for this call.
    void goLive();
    [[nodiscard]] bool live() const { return live_; }
    // Grows with each component attached to one of its objects: objects and components go
    // only with the whole scene, so a look-up up the tree stays true until this grows.
    [[nodiscard]] std::uint64_t attachments() const { return attachments_; }

    // The UI element selected last (pressing a button selects it).
    [[nodiscard]] SceneObject* selected() const { return selected_; }
    void select(SceneObject* object) { selected_ = object; }

    // Every object in tree order, roots first.
    template <class F>
    void forEachObject(F&& visit) const {
        for (const auto& root : roots_) visitTree(*root, visit);
    }

private:
    friend class SceneObject;
    template <class F>
    static void visitTree(SceneObject& object, F& visit) {
        visit(object);
        for (std::size_t i = 0; i < object.children().size(); ++i) visitTree(*object.children()[i], visit);
    }

    Engine* engine_;
    std::string name_;
    bool live_ = false;
    std::uint64_t attachments_ = 0;
    SceneObject* selected_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> roots_;
};

}  // namespace velmora
