#pragma once
// GET /stats (the dashboard, or the login form) and POST /stats/login (the token from
// the form; a right one leaves the cookie and goes back to the dashboard). Wrong tokens
// count against the client's address like enquiries do. The cookie is only sent back over
// TLS when the login came over TLS.
#include <functional>
#include <string>

#include "server/http/HttpMessage.h"
#include "server/relay/RateLimiter.h"
#include "server/stats/DashboardAccess.h"
#include "server/store/Store.h"

namespace velmora {

class DashboardPage {
public:
    using ClientOf = std::function<std::string(const HttpRequest&)>;
    using OverTls = std::function<bool(const HttpRequest&)>;
    DashboardPage(Store& store, DashboardAccess access, ClientOf clientOf, OverTls overTls);

    void show(const HttpRequest& request, HttpResponse& response);
    void login(const HttpRequest& request, HttpResponse& response);

private:
    Store& store_;
    DashboardAccess access_;
    ClientOf clientOf_;
    OverTls overTls_;
    RateLimiter logins_;
};

}  // namespace velmora
