/*
 * Answers reachability from the machine's interface list unless a mode word has fixed it; the
 * empty optional from parseReachabilityMode is what makes NetworkOverride ask the machine.
 */
#include "platform/net/Reachability.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <memory>
#include <string>

#include "platform/core/Error.h"

namespace velmora {

Reachability InterfaceNetwork::reachability() const {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return Reachability::NotReachable;
    // getifaddrs allocates the whole list, so this owner frees it on either return below while the
    // loop walks it with a borrowed pointer.
    const std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
    for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        // An entry may have no address, so the null test must come before the family is read.
        if (i->ifa_addr == nullptr || (i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        const int family = i->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) return Reachability::LocalNetwork;
    }
    return Reachability::NotReachable;
}

std::optional<Reachability> parseReachabilityMode(std::string_view mode) {
    if (mode == "auto") return std::nullopt;
    if (mode == "none") return Reachability::NotReachable;
    if (mode == "carrier") return Reachability::CarrierData;
    if (mode == "local") return Reachability::LocalNetwork;
    throw Error("network mode \"" + std::string(mode) + "\" is not one of auto, none, carrier, local");
}

// The parser throws before the assignment, so an unknown word leaves the previous mode in place.
void NetworkOverride::setMode(std::string_view mode) { fixed_ = parseReachabilityMode(mode); }

Reachability NetworkOverride::reachability() const { return fixed_ ? *fixed_ : machine_.reachability(); }

}  // namespace velmora
