/*
 * Connects a component to its engine: sequences and logging are passed on, while setEnabled runs
 * the enabling callbacks and queues the start-up.
 */
#include "platform/core/Component.h"

#include "platform/core/Engine.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

namespace velmora {

Engine& Component::engine() const { return object_->engine(); }

bool Component::isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }

void Component::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    // The new flag is kept even when no callback runs here, as in an inactive object.
    if (!object_->scene().live() || !object_->activeInHierarchy() || destroyed_) return;
    Engine& e = engine();
    if (enabled) {
        enabledCalled_ = true;
        e.guard(typeName() + " enabling", [this] { onEnable(); });
        // Queued rather than run, so onStart comes in a later frame; a component that has already
        // started is not queued again.
        if (!started_) e.queueStart(*this);
    } else {
        enabledCalled_ = false;
        e.guard(typeName() + " disabling", [this] { onDisable(); });
    }
}

SequenceId Component::startSequence(Sequence sequence, std::string_view name) {
    return engine().startSequence(*this, std::move(sequence), name);
}

void Component::stopSequence(SequenceId id) { engine().stopSequence(id); }

bool Component::isRunning(SequenceId id) const { return engine().isRunning(id); }

void Component::log(std::string_view line) const { object_->engine().log().write(line); }

}  // namespace velmora
