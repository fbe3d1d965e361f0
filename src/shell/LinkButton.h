#pragma once
// A link button that content adds without code: the scene gives the address, usually from
// the agency's content ({"setting": "links.instagram_page"}).
#include <string>

#include "platform/core/Component.h"
#include "platform/core/Registry.h"

namespace velmora {

class LinkButton : public Component {
public:
    std::string address;

    // Hands the address to the system, once; one that is not a web, mailto: or tel:// address
    // is refused with a log line instead.
    void Open();

    static void describe(TypeBuilder<LinkButton>& t);
};

}  // namespace velmora
