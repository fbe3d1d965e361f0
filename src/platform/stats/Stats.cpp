/*
 * Builds the compact one-line JSON bodies for custom events and sightings.
 */
#include "platform/stats/Stats.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace velmora {

namespace {
std::string dump(const nlohmann::json& body) {
    // The default handler would throw on text that is not UTF-8.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}  // namespace

std::string eventJson(const std::string& name) { return dump({{"event", name}}); }

std::string sightingJson(const Sighting& sighting) {
    // 1.237 s scales to 123.7, rounds to 124 and is sent as 1.24.
    return dump({{"sighting", {{"target", sighting.target}, {"seconds", std::round(sighting.seconds * 100) / 100}}}});
}

}  // namespace velmora
