/*
 * Posts each event as JSON, replacing invalid UTF-8 in the name, on which dump would otherwise
 * throw.
 */
#include "platform/stats/web/PageStats.h"

#include <nlohmann/json.hpp>

#include "platform/net/web/FetchPost.h"

namespace velmora {

void PageStats::customEvent(const std::string& name) {
    postJson(url_, nlohmann::json{{"event", name}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), {});
}

}  // namespace velmora
