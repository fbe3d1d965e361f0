#pragma once
// A component: app or platform behaviour attached to a scene object. The engine drives
// its lifecycle: creation (once, before its first enabling), enabling (each time it
// becomes enabled and active in hierarchy), start-up (once, in the frame after it was
// first enabled, before its first per-frame step), per-frame step, disabling, destruction.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/core/Sequence.h"

namespace velmora {

class Engine;
class SceneObject;
using SequenceId = std::uint64_t;

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    [[nodiscard]] SceneObject& object() const { return *object_; }
    [[nodiscard]] Engine& engine() const;
    [[nodiscard]] const std::string& typeName() const { return typeName_; }

    [[nodiscard]] bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    [[nodiscard]] bool isActiveAndEnabled() const;

    // Starts a timed sequence owned by this component: its first step runs now, up to
    // its first wait. Deactivating or destroying the object ends it; disabling does not.
    SequenceId startSequence(Sequence sequence, std::string_view name);
    void stopSequence(SequenceId id);
    [[nodiscard]] bool isRunning(SequenceId id) const;

    // The engine's service of type T (web, URL opener, settings, ...).
    template <class T>
    T& service() const;
    void log(std::string_view line) const;

protected:
    virtual void onCreate() {}
    virtual void onEnable() {}
    virtual void onStart() {}
    // Only the components that override it step: the first call of this one tells the
    // engine to leave the component out of the frames from then on.
    virtual void onFrame() { stepless_ = true; }
    virtual void onDisable() {}
    virtual void onDestroy() {}

private:
    friend class SceneObject;
    friend class Scene;
    friend class Engine;

    SceneObject* object_ = nullptr;
    std::string typeName_;
    bool enabled_ = true;
    bool created_ = false;
    bool enabledCalled_ = false;  // onEnable ran and onDisable has not yet
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;
    bool stepless_ = false;
    int liveSequences_ = 0;
};

}  // namespace velmora
