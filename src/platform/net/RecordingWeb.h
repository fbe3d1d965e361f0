#pragma once
// Passes every request on to another web backend and tells an observer each address
// sent (the runner's "request:" lines).
#include <functional>
#include <string>

#include "platform/net/Web.h"

namespace velmora {

class RecordingWeb final : public Web {
public:
    using Observer = std::function<void(const std::string& url)>;
    RecordingWeb(Web& inner, Observer observer) : inner_(inner), observer_(std::move(observer)) {}

    WebRequestHandle getText(const std::string& url) override {
        note(url);
        return inner_.getText(url);
    }
    WebRequestHandle getPicture(const std::string& url, PictureSize drawn) override {
        note(url);
        return inner_.getPicture(url, drawn);
    }

private:
    void note(const std::string& url) const {
        if (observer_) observer_(url);
    }
    Web& inner_;
    Observer observer_;
};

}  // namespace velmora
