/*
 * Serves the dashboard, its login and its logout. A credential passes the same steps in show and
 * login: the failure counts are looked at, then it is checked, and only a wrong one is charged.
 * Both handlers share the two counts, so switching between form, header and cookie gains no extra
 * tries. A right login sets the cookie and redirects to show, which reads the store and renders
 * the page.
 */
#include "server/stats/DashboardPage.h"

#include "server/stats/Dashboard.h"

namespace velmora {

namespace {

void page(HttpResponse& response, int status, const std::string& html) {
    response.status = status;
    // The page is private and holds no scripts: nothing is cached, nothing loads from elsewhere.
    response.setHeader("Cache-Control", "no-store");
    // The pages carry their style inline, hence 'unsafe-inline' for styles. form-action is named
    // because default-src does not cover it; without 'self' the login and logout forms have no
    // stated target.
    response.setHeader("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; form-action 'self'");
    response.setContent(html, "text/html; charset=utf-8");
}

}  // namespace

// Ten wrong credentials per client and a hundred from all together are allowed per 600 seconds.
// The store is held by reference and must outlive this object.
DashboardPage::DashboardPage(Store& store, DashboardAccess access, ClientOf clientOf, OverTls overTls)
    : store_(store),
      access_(std::move(access)),
      clientOf_(std::move(clientOf)),
      overTls_(std::move(overTls)),
      failuresPerClient_(10, std::chrono::seconds(600)),
      failuresOfEveryone_(100, std::chrono::seconds(600)) {}

// Looks at the counts without charging them. The client's own count goes first, so Retry-After
// gives its wait when both are used up; the empty key stands for everyone.
bool DashboardPage::refusedForNow(const HttpRequest& request, HttpResponse& response) {
    auto blocked = failuresPerClient_.peek(clientOf_(request));
    if (blocked.allowed) blocked = failuresOfEveryone_.peek({});
    if (blocked.allowed) return false;
    response.setHeader("Retry-After", std::to_string(blocked.retryAfterSeconds));
    page(response, 429, "<!doctype html><p>Too many wrong tries; please wait.</p>\n");
    return true;
}

// Must use the same keys as refusedForNow, or the failures would be counted where nobody looks.
void DashboardPage::failed(const HttpRequest& request) {
    failuresPerClient_.take(clientOf_(request));
    failuresOfEveryone_.take({});
}

void DashboardPage::show(const HttpRequest& request, HttpResponse& response) {
    if (!access_.open()) {
        return page(response, 503, "<!doctype html><p>The dashboard is closed: no token is set.</p>\n");
    }
    // A visit without any credential only gets the form; it guesses nothing.
    if (!DashboardAccess::offersCredential(request)) return page(response, 401, renderLogin(false));
    // Has to come before allows: checking first would tell a blocked client whether its guess was
    // right.
    if (refusedForNow(request, response)) return;
    if (!access_.allows(request, std::time(nullptr))) {
        failed(request);
        return page(response, 401, renderLogin(false));
    }
    DashboardData data;
    try {
        // Any failed read gives up the whole page, so no half-filled figures are shown; the
        // error's text is kept from the browser.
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
    if (!access_.open()) {
        return page(response, 503, "<!doctype html><p>The dashboard is closed: no token is set.</p>\n");
    }
    // Comes before the counts, so a post sent by another site's page cannot use up the visitor's
    // tries.
    if (!fromAllowedOrigin(request, {})) return page(response, 403, "<!doctype html><p>Log in on this site.</p>\n");
    if (refusedForNow(request, response)) return;
    if (!access_.isToken(request.formValue("token"))) {
        failed(request);
        return page(response, 401, renderLogin(true));
    }
    response.setHeader("Set-Cookie", access_.loginCookie(overTls_(request), std::time(nullptr)));
    // 303 makes the browser fetch /stats with GET, so a reload does not post the token again.
    response.redirect("/stats", 303);
}

// Needs no valid session, as it merely clears the browser's cookie; the origin test keeps other
// sites' pages from logging a visitor out.
void DashboardPage::logout(const HttpRequest& request, HttpResponse& response) {
    if (!fromAllowedOrigin(request, {})) return page(response, 403, "<!doctype html><p>Log out on this site.</p>\n");
    response.setHeader("Set-Cookie", DashboardAccess::logoutCookie());
    response.redirect("/stats", 303);
}

}  // namespace velmora
