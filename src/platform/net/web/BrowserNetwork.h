#pragma once
// Reachability from the browser's online state (navigator.onLine). The browser cannot
// tell mobile data from a local network, so online counts as a local network.
#include "platform/net/Reachability.h"

namespace velmora {

class BrowserNetwork final : public Network {
public:
    [[nodiscard]] Reachability reachability() const override;
};

}  // namespace velmora
