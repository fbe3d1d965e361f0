/*
 * Decides whether a request may see the dashboard, and makes the cookies that start and end a
 * session. Sessions are not stored: loginCookie writes an end time with its signature, and allows
 * computes the signature again from the end time it receives. The token, fixed at construction, is
 * thus the one piece of state, and it is both the password and the signing key.
 */
#include "server/stats/DashboardAccess.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/Error.h"

namespace velmora {

namespace {

constexpr const char* kCookie = "velmora_stats";

// Gives lowercase hex, high half of each byte first (0x3f becomes "3f"), so the 32-byte digest
// becomes 64 characters that fit in a cookie.
std::string hmacSha256Hex(const std::string& key, const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &length);
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 0xf];
    }
    return out;
}

// Equal texts, compared in a time that does not tell how much of them matched.
bool sameSecret(const std::string& a, const std::string& b) {
    // The sizes must be compared first, since CRYPTO_memcmp reads a.size() bytes from both texts.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Walks the "a=1; b=2" list and returns the first match. The "=" in the comparison keeps a cookie
// whose name merely begins with `name` from matching; an empty value is still a value, not
// nullopt.
std::optional<std::string> cookieValue(const HttpRequest& request, const std::string& name) {
    const std::string cookies = request.header("Cookie");
    std::size_t at = 0;
    while (at < cookies.size()) {
        const auto end = std::min(cookies.find(';', at), cookies.size());
        std::string item = cookies.substr(at, end - at);
        item.erase(0, item.find_first_not_of(' '));
        if (item.starts_with(name + "=")) return item.substr(name.size() + 1);
        at = end + 1;
    }
    return std::nullopt;
}

}  // namespace

DashboardAccess::DashboardAccess(std::string token) : token_(std::move(token)) {}

// Without the open() test an empty offer would equal an empty token and open a closed dashboard.
bool DashboardAccess::isToken(const std::string& offered) const { return open() && sameSecret(offered, token_); }

// The prefix ties the signature to this use of the token. Changing it ends every running session.
std::string DashboardAccess::signature(const std::string& endsAt) const {
    return hmacSha256Hex(token_, std::string("velmora-stats-session:") + endsAt);
}

// Looks at presence alone; DashboardPage uses it to tell a first visit from a try that may count
// as wrong.
bool DashboardAccess::offersCredential(const HttpRequest& request) {
    return request.hasHeader("Authorization") || cookieValue(request, kCookie).has_value();
}

bool DashboardAccess::allows(const HttpRequest& request, std::time_t now) const {
    if (!open()) return false;
    const std::string authorization = request.header("Authorization");
    // A Bearer header decides alone: a wrong one is refused even beside a valid cookie. Other
    // schemes fall through to the cookie.
    if (authorization.starts_with("Bearer ")) return isToken(authorization.substr(7));
    // "END.SIGNATURE": the session's end, unix seconds, and its signature.
    const auto cookie = cookieValue(request, kCookie);
    const auto dot = cookie ? cookie->find('.') : std::string::npos;
    if (dot == std::string::npos || dot == 0 || dot > 19) return false;
    const std::string endsAt = cookie->substr(0, dot);
    // The digit test comes first because stoll would accept blanks, a sign or trailing text. A
    // session ending at 1000 is refused from second 1000 on.
    if (endsAt.find_first_not_of("0123456789") != std::string::npos || std::stoll(endsAt) <= now) return false;
    return sameSecret(cookie->substr(dot + 1), signature(endsAt));
}

// At now = 1000 the end is 29800, eight hours on. Max-Age carries the same span, so the browser
// drops the cookie about when allows stops taking it.
std::string DashboardAccess::loginCookie(bool secure, std::time_t now) const {
    const std::string endsAt = std::to_string(now + kSessionSeconds);
    return std::string(kCookie) + "=" + endsAt + "." + signature(endsAt) +
           "; Path=/stats; HttpOnly; SameSite=Strict; Max-Age=" + std::to_string(kSessionSeconds) +
           (secure ? "; Secure" : "");
}

// Name and Path must equal those of loginCookie, or the browser would keep the session cookie
// beside this one.
std::string DashboardAccess::logoutCookie() {
    return std::string(kCookie) + "=; Path=/stats; HttpOnly; SameSite=Strict; Max-Age=0";
}

// A given file wins and the variable is then not looked at, even if the file is empty. An unset
// variable gives an empty token, which closes the dashboard. Line ends at the end are cut, as
// editors add them; blanks are kept.
std::string readDashboardToken(const std::optional<std::string>& file, const std::string& variable) {
    std::string token;
    if (file) {
        std::ifstream in(*file, std::ios::binary);
        if (!in) throw Error("setting stats.token_file: " + *file + " cannot be read");
        std::ostringstream text;
        text << in.rdbuf();
        token = text.str();
    } else if (const char* fromEnvironment = std::getenv(variable.c_str())) {
        token = fromEnvironment;
    }
    while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
    return token;
}

}  // namespace velmora
