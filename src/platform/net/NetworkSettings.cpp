#include "platform/net/NetworkSettings.h"

#include "platform/core/Error.h"
#include "platform/net/Reachability.h"

namespace velmora {

void declareNetworkSettings(SettingsSchema& schema) {
    schema.text("network.reachability", "how the app finds out whether the network can be reached",
                [](const std::string& value) -> std::string {
                    try {
                        parseReachabilityMode(value);
                        return {};
                    } catch (const Error& e) {
                        return e.what();
                    }
                });
}

}  // namespace velmora
