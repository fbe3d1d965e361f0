#pragma once
// POST /api/enquiry: the contact form's three fields as JSON, {"name", "email",
// "message"}. The same checks as the form, length limits, the page's origin and a limit
// per client address; 202 only once the enquiry is durably in the outbox. Every answer is
// JSON: {"status": "accepted", "id": N} or {"error": WHY} (with the form's coloured
// "status" line when the form's checks refused it).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/http/HttpMessage.h"

#include "server/relay/RateLimiter.h"
#include "server/store/Store.h"

namespace velmora {

// What the server takes at most (characters, not bytes, for the fields).
constexpr std::size_t kMaxEnquiryBodyBytes = 16 * 1024;
constexpr std::size_t kMaxNameCharacters = 100;
constexpr std::size_t kMaxEmailCharacters = 254;
constexpr std::size_t kMaxMessageCharacters = 2000;

struct EnquiryEndpointOptions {
    // Pages on other origins allowed to post (a browser names its page's origin); the
    // server's own origin always is, and so are clients that name none (the app).
    std::vector<std::string> allowedOrigins;
    int rateLimit = 5;
    std::chrono::seconds rateWindow{600};
};

class EnquiryEndpoint {
public:
    using ClientOf = std::function<std::string(const HttpRequest&)>;
    // `stored` is called after each enquiry stored (to wake the sender); `log` takes the
    // server's log lines.
    EnquiryEndpoint(Store& store, EnquiryEndpointOptions options, ClientOf clientOf, std::function<void()> stored,
                    std::function<void(std::string_view)> log);

    void handle(const HttpRequest& request, HttpResponse& response);

private:
    Store& store_;
    EnquiryEndpointOptions options_;
    ClientOf clientOf_;
    std::function<void()> stored_;
    std::function<void(std::string_view)> log_;
    RateLimiter limiter_;
};

// Why the enquiry's fields cannot be taken (too long, not UTF-8), or nothing.
std::optional<std::string> fieldProblem(const Enquiry& enquiry);

}  // namespace velmora
