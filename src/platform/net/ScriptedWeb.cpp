/*
 * Answers web requests from bodies held in memory by address: queue() only records a request, and
 * a later poll() finishes it, an unknown address as HTTP 404.
 */
#include "platform/net/ScriptedWeb.h"

#include <utility>

#include "platform/net/WebResults.h"

namespace velmora {

WebRequestHandle ScriptedWeb::queue(const std::string& url, bool picture, PictureSize drawn) {
    auto request = std::make_shared<WebRequest>(url);
    pending_.push_back({request, picture, drawn});
    return request;
}

void ScriptedWeb::poll() {
    // Emptied before the loop, so held requests can go back on the list without disturbing the
    // iteration.
    for (Pending& p : std::exchange(pending_, {})) {
        if (held_.contains(p.request->url())) {
            pending_.push_back(std::move(p));
            continue;
        }
        const auto it = bodies_.find(p.request->url());
        const bool found = it != bodies_.end();
        const std::string failure = found ? "" : "HTTP 404";
        // With a limit of 4, "abcdef" fails but keeps "abcd"; exactly 4 bytes pass.
        if (!p.picture && found && it->second.size() > maxTextBytes_) {
            p.request->markCutAtLimit();
            finishText(*p.request, it->second.substr(0, maxTextBytes_), false,
                       "the body is larger than " + std::to_string(maxTextBytes_) + " bytes");
        } else if (!p.picture) {
            finishText(*p.request, found ? it->second : "", found, failure);
        } else {
            // Found bytes that do not decode are still passed on as found, without a picture.
            finishPicture(*p.request, found ? tryDecodePicture(it->second, p.drawn) : std::nullopt, found, failure);
        }
    }
}

}  // namespace velmora
