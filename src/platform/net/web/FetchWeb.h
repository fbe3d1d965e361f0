#pragma once
// Web requests in the browser, through its fetch. Addresses without a scheme are relative
// to the page, so the app's own server is asked by default; another origin answers only
// with CORS headers, and a request the browser blocks fails like an unreachable host
// (no status), which is written to the log as one line. The browser calls back between
// frames; poll(), from the frame loop's asynchronous phase, hands the finished requests
// back in the order they finished, decoding pictures on the way.
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/PictureBudget.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/Web.h"

namespace velmora {

struct FetchWebOptions {
    std::function<void(std::string_view)> log;  // where blocked or unreachable requests are told
    BodyLimits limits;                          // a larger body fails the request
    PictureBudget* pictureBudget = nullptr;     // decoded pictures count against it when set
};

class FetchWeb final : public Web {
public:
    explicit FetchWeb(FetchWebOptions options = {}) : options_(std::move(options)) {}

    WebRequestHandle getText(const std::string& url) override { return start(url, false, {}); }
    WebRequestHandle getPicture(const std::string& url, PictureSize drawn) override { return start(url, true, drawn); }

    void poll();
    // Requests sent and not yet handed back.
    [[nodiscard]] std::size_t pending() const { return inbox_->inFlight + inbox_->finished.size(); }

    struct Finished {
        WebRequestHandle request;
        bool picture = false;
        PictureSize drawn;
        unsigned short status = 0;  // 0: no answer (unreachable, or blocked by the browser)
        std::string body;
    };
    // Where the browser's callbacks leave their answers; those that come after this
    // backend has gone find it gone.
    struct Inbox {
        std::size_t inFlight = 0;
        std::deque<Finished> finished;
    };

private:
    WebRequestHandle start(const std::string& url, bool picture, PictureSize drawn);

    FetchWebOptions options_;
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};

}  // namespace velmora
