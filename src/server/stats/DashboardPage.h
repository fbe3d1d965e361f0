#pragma once
// GET /stats (the dashboard, or the login form) and POST /stats/login (the token from
// the form; a right one leaves the cookie and goes back to the dashboard). Wrong tokens
// count against the client's address like enquiries do.
#include <functional>
#include <string>

#include <httplib.h>

#include "server/relay/RateLimiter.h"
#include "server/stats/DashboardAccess.h"
#include "server/store/Store.h"

namespace velmora {

class DashboardPage {
public:
    using ClientOf = std::function<std::string(const httplib::Request&)>;
    DashboardPage(Store& store, DashboardAccess access, ClientOf clientOf);

    void show(const httplib::Request& request, httplib::Response& response);
    void login(const httplib::Request& request, httplib::Response& response);

private:
    Store& store_;
    DashboardAccess access_;
    ClientOf clientOf_;
    RateLimiter logins_;
};

}  // namespace velmora
