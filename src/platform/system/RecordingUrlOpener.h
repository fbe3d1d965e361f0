#pragma once
// Opens nothing: keeps each address and tells an observer (tests, the runner's "url:" lines).
#include <functional>
#include <string>
#include <vector>

#include "platform/system/UrlOpener.h"

namespace velmora {

class RecordingUrlOpener final : public UrlOpener {
public:
    using Observer = std::function<void(const std::string& url)>;
    explicit RecordingUrlOpener(Observer observer = {}) : observer_(std::move(observer)) {}

    void open(const std::string& url) override {
        opened.push_back(url);
        if (observer_) observer_(url);
    }
    std::vector<std::string> opened;

private:
    Observer observer_;
};

}  // namespace velmora
