/*
 * Keeps bool and trigger values by name and the time of the last enabling. Setting either kind, or
 * reading a bool, first checks the name against the scene's declared list, so a misspelt name
 * raises an Error. Triggers stay set until consumeTrigger clears them.
 */
#include "platform/anim/AnimationController.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/SceneObject.h"

namespace velmora {

void AnimationController::require(const std::vector<std::string>& declared, const std::string& name,
                                  const char* kind) const {
    if (std::find(declared.begin(), declared.end(), name) == declared.end()) {
        throw Error(object().path() + " has no " + kind + " parameter \"" + name + "\"");
    }
}

void AnimationController::setBool(const std::string& name, bool value) {
    require(bools, name, "bool");
    values_[name] = value;
}

bool AnimationController::getBool(const std::string& name) const {
    require(bools, name, "bool");
    auto it = values_.find(name);
    // A declared bool that was never set has no entry yet and reads as false.
    return it != values_.end() && it->second;
}

void AnimationController::setTrigger(const std::string& name) {
    require(triggers, name, "trigger");
    setTriggers_[name] = true;
}

// Returns true once per setting: several setTrigger calls before it still count as one. An
// undeclared name gives false here, not an Error.
bool AnimationController::consumeTrigger(const std::string& name) {
    auto it = setTriggers_.find(name);
    if (it == setTriggers_.end() || !it->second) return false;
    it->second = false;
    return true;
}

bool AnimationController::isTriggerSet(const std::string& name) const {
    auto it = setTriggers_.find(name);
    return it != setTriggers_.end() && it->second;
}

double AnimationController::playTime() const { return engine().time() - enabledAt_; }

// Enabling again restarts playTime from zero, and the animations that follow it too.
void AnimationController::onEnable() { enabledAt_ = engine().time(); }

void AnimationController::describe(TypeBuilder<AnimationController>& t) {
    t.field("bools", &AnimationController::bools).field("triggers", &AnimationController::triggers);
}

}  // namespace velmora
