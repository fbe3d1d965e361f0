#include "server/stats/DashboardPage.h"

#include "server/stats/Dashboard.h"

namespace velmora {

namespace {

void page(httplib::Response& response, int status, const std::string& html) {
    response.status = status;
    // The page is private and holds no scripts: nothing is cached, nothing loads from elsewhere.
    response.set_header("Cache-Control", "no-store");
    response.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    response.set_content(html, "text/html; charset=utf-8");
}

}  // namespace

DashboardPage::DashboardPage(Store& store, DashboardAccess access, ClientOf clientOf)
    : store_(store), access_(std::move(access)), clientOf_(std::move(clientOf)), logins_(10, std::chrono::seconds(600)) {}

void DashboardPage::show(const httplib::Request& request, httplib::Response& response) {
    if (!access_.open()) {
        return page(response, 503, "<!doctype html><p>The dashboard is closed: no token is set.</p>\n");
    }
    if (!access_.allows(request)) return page(response, 401, renderLogin(false));
    DashboardData data;
    try {
        data.outbox = store_.outboxState();
        data.finds = store_.findsPerDay(kDashboardDays);
        data.top = store_.topTargets(10);
    } catch (const std::exception&) {
        return page(response, 503, "<!doctype html><p>The statistics cannot be read just now.</p>\n");
    }
    data.now = std::time(nullptr);
    page(response, 200, renderDashboard(data));
}

void DashboardPage::login(const httplib::Request& request, httplib::Response& response) {
    if (!access_.open()) return page(response, 503, "<!doctype html><p>The dashboard is closed: no token is set.</p>\n");
    if (!access_.isToken(request.get_param_value("token"))) {
        if (const auto allowed = logins_.take(clientOf_(request)); !allowed.allowed) {
            response.set_header("Retry-After", std::to_string(allowed.retryAfterSeconds));
            return page(response, 429, "<!doctype html><p>Too many tries; please wait.</p>\n");
        }
        return page(response, 401, renderLogin(true));
    }
    response.set_header("Set-Cookie", access_.loginCookie());
    response.set_redirect("/stats", 303);
}

}  // namespace velmora
