#pragma once
// Who may see the statistics dashboard: whoever shows the token (read from a file or the
// environment, never from the settings file), either as "Authorization: Bearer TOKEN" or
// through the login form, which leaves a cookie holding the token's digest, never the
// token. Without a token configured the dashboard is closed to everyone.
#include <optional>
#include <string>

#include "server/http/HttpMessage.h"

namespace velmora {

class DashboardAccess {
public:
    // An empty token closes the dashboard.
    explicit DashboardAccess(std::string token);

    [[nodiscard]] bool open() const { return !token_.empty(); }
    [[nodiscard]] bool allows(const HttpRequest& request) const;
    [[nodiscard]] bool isToken(const std::string& offered) const;
    // The Set-Cookie value that lets this browser in; `secure`: only ever sent back over TLS.
    [[nodiscard]] std::string loginCookie(bool secure) const;

private:
    std::string token_;
    std::string digest_;  // hex SHA-256 of the token: the cookie's value
};

// The token from the file named `file` (when given) or the environment variable `variable`.
std::string readDashboardToken(const std::optional<std::string>& file, const std::string& variable);

}  // namespace velmora
