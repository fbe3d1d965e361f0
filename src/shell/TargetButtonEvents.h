#pragma once
// The link buttons over the four client brands' brochures in the AR view: named actions
// (TargetButtonEvents.cpp).
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class TargetButtonEvents : public Component {
public:
    static void describe(TypeBuilder<TargetButtonEvents>& t);
};

}  // namespace velmora
