#pragma once
// An animation controller: named bool and trigger parameters that the app sets and the
// scene's animations follow. Only parameters the scene declares exist.
#include <map>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class AnimationController : public Component {
public:
    std::vector<std::string> bools;     // declared bool parameters
    std::vector<std::string> triggers;  // declared trigger parameters

    void setBool(const std::string& name, bool value);
    [[nodiscard]] bool getBool(const std::string& name) const;
    void setTrigger(const std::string& name);
    // A trigger stays set until something consumes it.
    bool consumeTrigger(const std::string& name);
    [[nodiscard]] bool isTriggerSet(const std::string& name) const;
    // Seconds since the controller was last enabled: the clock its animations play on.
    [[nodiscard]] double playTime() const;

    static void describe(TypeBuilder<AnimationController>& t);

protected:
    void onEnable() override;

private:
    void require(const std::vector<std::string>& declared, const std::string& name, const char* kind) const;
    std::map<std::string, bool> values_;
    std::map<std::string, bool> setTriggers_;
    double enabledAt_ = 0;
};

}  // namespace velmora
