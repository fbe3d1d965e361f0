/*
 * Sorts an address by its scheme: http and https go to window.open, anything else that reaches
 * launch() is assigned to the page's location.
 */
#include "platform/system/web/BrowserUrlOpener.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

std::string schemeOf(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return {};
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme;
}

}  // namespace

void BrowserUrlOpener::launch(const std::string& url) {
    const std::string scheme = schemeOf(url);
    if (scheme == "http" || scheme == "https") {
        EM_ASM({ window.open(UTF8ToString($0), "_blank", "noopener"); }, url.c_str());
    } else {
        EM_ASM({ window.location.href = UTF8ToString($0); }, url.c_str());
    }
}

}  // namespace velmora
