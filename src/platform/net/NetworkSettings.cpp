/*
 * Declares the network settings and turns the size limits from KB into bytes; the reachability
 * word is checked by the parser that NetworkOverride also uses, while the limits are range-checked
 * in bodyLimitsFrom.
 */
#include "platform/net/NetworkSettings.h"

#include "platform/core/Error.h"
#include "platform/net/Reachability.h"

namespace velmora {

void declareNetworkSettings(SettingsSchema& schema) {
    schema.text("network.reachability", "how the app finds out whether the network can be reached",
                [](const std::string& value) -> std::string {
                    try {
                        // Just the throw matters here: the parsed value is dropped, and a word
                        // that parses yields an empty message.
                        parseReachabilityMode(value);
                        return {};
                    } catch (const Error& e) {
                        return e.what();
                    }
                });
    schema.integer("network.text_limit_kb", "the most a downloaded text may hold once decoded, in KB");
    schema.integer("network.picture_limit_kb", "the most a downloaded picture file may hold once decoded, in KB");
}

BodyLimits bodyLimitsFrom(const Settings& settings) {
    const auto bytes = [&](std::string_view key) {
        constexpr std::int64_t kMostKb = 1 << 20;  // 1 GB
        const std::int64_t kb = settings.integer(key);
        // The upper bound keeps the shift below within 2^30, which fits a 32-bit size_t; 256 KB
        // gives 262144 bytes.
        if (kb < 1 || kb > kMostKb) {
            throw Error("setting " + std::string(key) + " must be from 1 to " + std::to_string(kMostKb));
        }
        return static_cast<std::size_t>(kb) << 10;
    };
    return {bytes("network.text_limit_kb"), bytes("network.picture_limit_kb")};
}

}  // namespace velmora
