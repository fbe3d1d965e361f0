/*
 * Answers the dashboard's two requests by joining the access check, the store and the HTML
 * builders. A successful login leaves a cookie and redirects to show, which lets the browser in by
 * that cookie. Answers with a body go through page, which sets the headers against caching and
 * outside content.
 */
#include "server/stats/DashboardPage.h"

#include "server/stats/Dashboard.h"

namespace velmora {

namespace {

void page(HttpResponse& response, int status, const std::string& html) {
    response.status = status;
    // The page is private and holds no scripts: nothing is cached, nothing loads from elsewhere.
    response.setHeader("Cache-Control", "no-store");
    // default-src does not cover form targets, so form-action is named separately; unsafe-inline
    // is needed because the styles stand in the page itself.
    response.setHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    response.setContent(html, "text/html; charset=utf-8");
}

}  // namespace

DashboardPage::DashboardPage(Store& store, DashboardAccess access, ClientOf clientOf, OverTls overTls)
    : store_(store),
      access_(std::move(access)),
      clientOf_(std::move(clientOf)),
      overTls_(std::move(overTls)),
      logins_(10, std::chrono::seconds(600)) {}

void DashboardPage::show(const HttpRequest& request, HttpResponse& response) {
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

void DashboardPage::login(const HttpRequest& request, HttpResponse& response) {
    if (!access_.open())
        return page(response, 503, "<!doctype html><p>The dashboard is closed: no token is set.</p>\n");
    // Only a wrong token uses up one of the client's ten tries in 600 seconds; the eleventh within
    // that time gets 429 instead of the form.
    if (!access_.isToken(request.formValue("token"))) {
        if (const auto allowed = logins_.take(clientOf_(request)); !allowed.allowed) {
            response.setHeader("Retry-After", std::to_string(allowed.retryAfterSeconds));
            return page(response, 429, "<!doctype html><p>Too many tries; please wait.</p>\n");
        }
        return page(response, 401, renderLogin(true));
    }
    response.setHeader("Set-Cookie", access_.loginCookie(overTls_(request)));
    // 303 makes the browser fetch /stats with GET instead of posting the token again.
    response.redirect("/stats", 303);
}

}  // namespace velmora
