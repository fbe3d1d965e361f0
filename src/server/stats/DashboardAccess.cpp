/*
 * Decides who may open the dashboard by comparing what a request offers with one configured token.
 * readDashboardToken fetches the token, the constructor hashes it once, and loginCookie hands that
 * digest to the browser; allows then compares a Bearer header with the token, or the cookie with
 * the digest. An empty token means closed, which open() checks before a comparison is made.
 */
#include "server/stats/DashboardAccess.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/core/Error.h"

namespace velmora {

namespace {

constexpr const char* kCookie = "velmora_stats";

std::string sha256Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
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
    // CRYPTO_memcmp reads a.size() bytes from both texts, so the sizes must be found equal first.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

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

// token_ is declared before digest_ and so is set first; the digest must be computed from token_,
// as the parameter has been moved from by then.
DashboardAccess::DashboardAccess(std::string token)
    : token_(std::move(token)), digest_(token_.empty() ? std::string() : sha256Hex(token_)) {}

bool DashboardAccess::isToken(const std::string& offered) const { return open() && sameSecret(offered, token_); }

bool DashboardAccess::allows(const HttpRequest& request) const {
    if (!open()) return false;
    const std::string authorization = request.header("Authorization");
    // A Bearer header settles the matter alone: if its token is wrong, the cookie is not looked
    // at.
    if (authorization.starts_with("Bearer ")) return isToken(authorization.substr(7));
    const auto cookie = cookieValue(request, kCookie);
    return cookie && sameSecret(*cookie, digest_);
}

std::string DashboardAccess::loginCookie(bool secure) const {
    return std::string(kCookie) + "=" + digest_ + "; Path=/stats; HttpOnly; SameSite=Strict; Max-Age=604800" +
           (secure ? "; Secure" : "");
}

std::string readDashboardToken(const std::optional<std::string>& file, const std::string& variable) {
    std::string token;
    // A given file wins even when it is empty; the variable is read only when no file is named.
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
