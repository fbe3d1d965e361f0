#pragma once
// Web requests: GET an address, get its body as text or as a decoded picture. A request
// is an asynchronous operation that a timed sequence waits for:
//   auto request = service<Web>().getText(url);
//   co_await request;
//   use(request->text());
// The outcome is there for those who look; a failed text request yields the text it got
// (empty when none), a failed picture request the platform's failed-load picture. A text
// longer than the client's limit stops there: it fails, and cutAtLimit() says that its
// text is the body's first bytes up to the limit.
#include <memory>
#include <string>

#include "platform/core/AsyncOperation.h"
#include "platform/core/Texture.h"

namespace velmora {

class WebRequest : public AsyncOperation {
public:
    explicit WebRequest(std::string url) : url_(std::move(url)) {}
    [[nodiscard]] const std::string& url() const { return url_; }
    [[nodiscard]] const std::string& text() const { return text_; }
    [[nodiscard]] const TexturePtr& picture() const { return picture_; }
    [[nodiscard]] bool succeeded() const { return succeeded_; }
    [[nodiscard]] const std::string& failure() const { return failure_; }
    [[nodiscard]] bool cutAtLimit() const { return cutAtLimit_; }

    // Backends fill these on the main thread, then call finish().
    void setText(std::string text) { text_ = std::move(text); }
    void setPicture(TexturePtr picture) { picture_ = std::move(picture); }
    void setOutcome(bool succeeded, std::string failure = {}) {
        succeeded_ = succeeded;
        failure_ = std::move(failure);
    }
    void markCutAtLimit() { cutAtLimit_ = true; }

private:
    std::string url_;
    std::string text_;
    TexturePtr picture_;
    bool succeeded_ = false;
    std::string failure_;
    bool cutAtLimit_ = false;
};

using WebRequestHandle = std::shared_ptr<WebRequest>;

class Web {
public:
    virtual ~Web() = default;
    virtual WebRequestHandle getText(const std::string& url) = 0;
    // `drawn`: the largest size the picture is drawn at, so a backend may decode it no
    // larger; empty: full size.
    virtual WebRequestHandle getPicture(const std::string& url, PictureSize drawn) = 0;
    WebRequestHandle getPicture(const std::string& url) { return getPicture(url, {}); }
};

}  // namespace velmora
