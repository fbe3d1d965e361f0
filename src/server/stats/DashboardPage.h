#pragma once
// GET /stats (the dashboard, or the login form), POST /stats/login (the token from the
// form; a right one leaves a session cookie and goes back to the dashboard) and POST
// /stats/logout. Every wrong credential (token, Bearer header, session) counts against the
// client's address and against everyone; once either count is used up, every credential
// is refused for a while, a right one too, so guessing learns nothing. Login and logout
// take posts from this server's own pages only. The cookie is only sent back over TLS when
// the login came over TLS.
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
    void logout(const HttpRequest& request, HttpResponse& response);

private:
    // Answers 429 and says true while the client may not try a credential.
    bool refusedForNow(const HttpRequest& request, HttpResponse& response);
    void failed(const HttpRequest& request);

    Store& store_;
    DashboardAccess access_;
    ClientOf clientOf_;
    OverTls overTls_;
    RateLimiter failuresPerClient_;
    RateLimiter failuresOfEveryone_;
};

}  // namespace velmora
