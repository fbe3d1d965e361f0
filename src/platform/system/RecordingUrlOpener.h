#pragma once
// Opens nothing: keeps each address it would hand over and tells an observer (tests, the
// runner's "url:" lines). It refuses what the system's opener refuses.
#include <functional>
#include <string>
#include <vector>

#include "platform/system/UrlOpener.h"

namespace velmora {

class RecordingUrlOpener final : public UrlOpener {
public:
    using Observer = std::function<void(const std::string& url)>;
    explicit RecordingUrlOpener(Observer observer = {}) : observer_(std::move(observer)) {}

    std::vector<std::string> opened;

protected:
    void launch(const std::string& url) override {
        opened.push_back(url);
        if (observer_) observer_(url);
    }

private:
    Observer observer_;
};

}  // namespace velmora
