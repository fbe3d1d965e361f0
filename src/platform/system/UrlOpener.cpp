/*
 * Checks an address against a fixed list of schemes before handing it to the subclass's launch,
 * and throws an Error showing a shortened form otherwise.
 */
#include "platform/system/UrlOpener.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/core/Error.h"

namespace velmora {

namespace {

bool openable(const std::string& url) {
    constexpr std::array<std::string_view, 7> schemes = {"http",   "https",     "mailto",    "tel",
                                                         "market", "itms-apps", "itms-appss"};
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    // Schemes ignore case, so "HTTPS:" matches; the unsigned char parameter matters because
    // tolower is undefined for negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return std::find(schemes.begin(), schemes.end(), scheme) != schemes.end();
}

// The address as a log line can show it: short, and on one line.
std::string shown(const std::string& url) {
    std::string text = url.substr(0, 60);
    std::replace_if(
        text.begin(), text.end(), [](unsigned char c) { return c < 32 || c == 127; }, '?');
    // Up to 60 bytes appear whole; an address of 61 shows its first 60 and three dots.
    return url.size() > 60 ? text + "..." : text;
}

}  // namespace

void UrlOpener::open(const std::string& url) {
    if (!openable(url)) throw Error("not an address the app opens: \"" + shown(url) + "\"");
    launch(url);
}

}  // namespace velmora
