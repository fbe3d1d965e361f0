#pragma once
// POST /api/stats: usage events from the app, one {"event": NAME} or a batch
// {"events": [NAME or {"event": NAME}, ...]}; stored as received. Names are plain
// one-line texts; a client address posts at most a set number of batches a minute, and a
// browser page only from this server or an allowed origin.
#include <functional>
#include <string>

#include "server/http/HttpMessage.h"

#include "server/relay/RateLimiter.h"
#include "server/store/Store.h"

namespace velmora {

constexpr std::size_t kMaxStatsBodyBytes = 64 * 1024;
constexpr std::size_t kMaxEventsPerBatch = 500;
constexpr std::size_t kMaxEventNameBytes = 200;

class StatsEndpoint {
public:
    using ClientOf = std::function<std::string(const HttpRequest&)>;
    // `allowedOrigins`: other sites' pages that may post (this server's own always may).
    StatsEndpoint(Store& store, ClientOf clientOf, int batchesPerMinute, std::vector<std::string> allowedOrigins);

    void handle(const HttpRequest& request, HttpResponse& response);

private:
    Store& store_;
    ClientOf clientOf_;
    RateLimiter limiter_;
    std::vector<std::string> allowedOrigins_;
};

}  // namespace velmora
