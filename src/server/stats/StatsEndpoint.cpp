/*
 * Takes a posted batch of usage events, checks it and hands the names to the store in one call.
 * The checks run in a fixed order: size, origin, form, the client's limit, then the limit for all.
 * A batch that fails an early check is therefore not charged to a limit, and each refusal ends the
 * request with its own status.
 */
#include "server/stats/StatsEndpoint.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

void answer(HttpResponse& response, int status, const nlohmann::json& body) {
    response.status = status;
    response.setContent(body.dump() + "\n", "application/json");
}

// The limit is in bytes, not characters. Taking unsigned char matters: as signed values the bytes
// of non-ASCII UTF-8 letters would be below 32 and such names refused.
bool plainName(const std::string& name) {
    return !name.empty() && name.size() <= kMaxEventNameBytes &&
           std::none_of(name.begin(), name.end(), [](unsigned char c) { return c < 32 || c == 127; });
}

// The batch's names; an empty result is refused whole, so is a batch with a bad name.
std::vector<std::string> eventNames(const nlohmann::json& body) {
    // A missing "event" or a value that is no text throws a json exception, which handle turns
    // into the same 400 as an empty result.
    const auto nameOf = [](const nlohmann::json& item) -> std::string {
        if (item.is_string()) return item.get<std::string>();
        return item.at("event").get<std::string>();
    };
    std::vector<std::string> names;
    // contains() is false for anything but an object, so a body that is just a JSON string is
    // taken as one name. With both keys present, "events" wins.
    if (body.contains("events")) {
        const auto& events = body.at("events");
        if (!events.is_array() || events.size() > kMaxEventsPerBatch) return {};
        for (const auto& item : events) names.push_back(nameOf(item));
    } else {
        names.push_back(nameOf(body));
    }
    // An empty "events" list passes this test and returns no names, so it is refused too.
    if (!std::all_of(names.begin(), names.end(), plainName)) return {};
    return names;
}

}  // namespace

// The limiters read options_, not the moved-from parameter, which works because options_ is
// declared before them.
StatsEndpoint::StatsEndpoint(Store& store, ClientOf clientOf, StatsEndpointOptions options)
    : store_(store),
      clientOf_(std::move(clientOf)),
      options_(std::move(options)),
      perClient_(options_.batchesPerMinute, std::chrono::seconds(60)),
      everyone_(options_.allBatchesPerMinute, std::chrono::seconds(60)) {}

void StatsEndpoint::handle(const HttpRequest& request, HttpResponse& response) {
    if (request.body.size() > kMaxStatsBodyBytes) return answer(response, 413, {{"error", "the batch is too large"}});
    if (!fromAllowedOrigin(request, options_.allowedOrigins)) {
        return answer(response, 403, {{"error", "statistics from this page's origin are not taken"}});
    }
    std::vector<std::string> names;
    // A parse error leaves names empty and so falls into the 400 below.
    try {
        names = eventNames(nlohmann::json::parse(request.body));
    } catch (const nlohmann::json::exception&) {
    }
    if (names.empty()) {
        return answer(response, 400,
                      {{"error", "expected {\"event\": NAME} or {\"events\": [...]} with up to " +
                                     std::to_string(kMaxEventsPerBatch) + " one-line names"}});
    }
    // One batch costs one unit whatever its size: at the default 120 a minute and 500 names each,
    // an address can send 60000 names a minute. This limit goes first so that a client over it
    // does not use up everyone's.
    if (const auto allowed = perClient_.take(clientOf_(request)); !allowed.allowed) {
        response.setHeader("Retry-After", std::to_string(allowed.retryAfterSeconds));
        return answer(response, 429, {{"error", "too many batches from this address"}});
    }
    if (const auto allowed = everyone_.take({}); !allowed.allowed) {
        response.setHeader("Retry-After", std::to_string(allowed.retryAfterSeconds));
        return answer(response, 429, {{"error", "too many batches just now"}});
    }
    try {
        store_.addEvents(names, options_.namesPerDay);
    } catch (const std::exception&) {
        return answer(response, 503, {{"error", "the events could not be stored"}});
    }
    // Counts repeats: a batch of "A" and "A" answers 2.
    answer(response, 202, {{"stored", names.size()}});
}

}  // namespace velmora
