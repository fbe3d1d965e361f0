#pragma once
// Who may see the statistics dashboard: whoever shows the token (read from a file or the
// environment, never from the settings file), either as "Authorization: Bearer TOKEN" or
// through the login form, which leaves a session cookie: its end time signed with the
// token (HMAC-SHA-256), never the token, so that it expires, works on every server that
// shares the token, and dies with a new token. Without a token the dashboard is closed.
#include <ctime>
#include <optional>
#include <string>

#include "server/http/HttpMessage.h"

namespace velmora {

class DashboardAccess {
public:
    // An empty token closes the dashboard.
    explicit DashboardAccess(std::string token);

    static constexpr std::time_t kSessionSeconds = 8 * 3600;

    [[nodiscard]] bool open() const { return !token_.empty(); }
    // Whether the request shows the token or a live session of it, at `now`.
    [[nodiscard]] bool allows(const HttpRequest& request, std::time_t now) const;
    // Whether it shows anything meant as a credential (right or wrong).
    [[nodiscard]] static bool offersCredential(const HttpRequest& request);
    [[nodiscard]] bool isToken(const std::string& offered) const;
    // The Set-Cookie value of a session from `now`; `secure`: only ever sent back over TLS.
    [[nodiscard]] std::string loginCookie(bool secure, std::time_t now) const;
    // The Set-Cookie value that ends the browser's session.
    [[nodiscard]] static std::string logoutCookie();

private:
    [[nodiscard]] std::string signature(const std::string& endsAt) const;

    std::string token_;
};

// The token from the file named `file` (when given) or the environment variable `variable`.
std::string readDashboardToken(const std::optional<std::string>& file, const std::string& variable);

}  // namespace velmora
