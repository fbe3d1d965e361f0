/*
 * Asks the page's JavaScript on each call, so a change of the online state shows at the next call.
 */
#include "platform/net/web/BrowserNetwork.h"

#include <emscripten/emscripten.h>

namespace velmora {

Reachability BrowserNetwork::reachability() const {
    const bool online = EM_ASM_INT({ return navigator.onLine ? 1 : 0; }) != 0;
    return online ? Reachability::LocalNetwork : Reachability::NotReachable;
}

}  // namespace velmora
