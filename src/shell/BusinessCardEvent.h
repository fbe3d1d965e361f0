#pragma once
// The link buttons over the company's business cards in the AR view: named actions
// (BusinessCardEvent.cpp). A card added by content binds Links.Open with its keys instead.
#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class BusinessCardEvent : public Component {
public:
    static void describe(TypeBuilder<BusinessCardEvent>& t);
};

}  // namespace velmora
