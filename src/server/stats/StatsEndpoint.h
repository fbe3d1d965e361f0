#pragma once
// POST /api/stats: usage events from the app, one {"event": NAME} or a batch
// {"events": [NAME or {"event": NAME}, ...]}; counted per name per day. Names are plain
// one-line texts; a client address posts at most a set number of batches a minute, all
// clients together another, and a browser page only from this server or an allowed
// origin. A flood thus costs a bounded rate and a bounded table.
#include <functional>
#include <string>

#include "server/http/HttpMessage.h"

#include "server/relay/RateLimiter.h"
#include "server/store/Store.h"

namespace velmora {

constexpr std::size_t kMaxStatsBodyBytes = 64 * 1024;
constexpr std::size_t kMaxEventsPerBatch = 500;
constexpr std::size_t kMaxEventNameBytes = 200;

struct StatsEndpointOptions {
    int batchesPerMinute = 120;               // from one client address
    int allBatchesPerMinute = 2400;           // from every client together
    int namesPerDay = 500;                    // further names count as one "(other)"
    std::vector<std::string> allowedOrigins;  // other sites' pages that may post
};

class StatsEndpoint {
public:
    using ClientOf = std::function<std::string(const HttpRequest&)>;
    StatsEndpoint(Store& store, ClientOf clientOf, StatsEndpointOptions options);

    void handle(const HttpRequest& request, HttpResponse& response);

private:
    Store& store_;
    ClientOf clientOf_;
    StatsEndpointOptions options_;
    RateLimiter perClient_;
    RateLimiter everyone_;
};

}  // namespace velmora
