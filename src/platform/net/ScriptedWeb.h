#pragma once
// A web backend for tests: answers from a table of bodies by address. A request finishes
// at the first poll() after it was sent, unless its address is held; an address not in
// the table fails (empty text, the failed-load picture). A text past the limit, when one is
// set, is cut there as the real clients cut it.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/net/Web.h"

namespace velmora {

class ScriptedWeb final : public Web {
public:
    void serve(const std::string& url, std::string body) { bodies_[url] = std::move(body); }
    // Requests for a held address stay in flight until it is released.
    void hold(const std::string& url) { held_.insert(url); }
    void release(const std::string& url) { held_.erase(url); }
    void limitTexts(std::size_t maxBytes) { maxTextBytes_ = maxBytes; }

    using Web::getPicture;
    WebRequestHandle getText(const std::string& url) override { return queue(url, false, {}); }
    WebRequestHandle getPicture(const std::string& url, PictureSize drawn) override { return queue(url, true, drawn); }

    // Finishes every request sent so far; pictures are decoded here, on the caller's thread.
    void poll();
    [[nodiscard]] std::size_t pending() const { return pending_.size(); }

private:
    struct Pending {
        WebRequestHandle request;
        bool picture;
        PictureSize drawn;
    };
    WebRequestHandle queue(const std::string& url, bool picture, PictureSize drawn);

    std::map<std::string, std::string> bodies_;
    std::set<std::string> held_;
    std::vector<Pending> pending_;
    std::size_t maxTextBytes_ = std::string::npos;
};

}  // namespace velmora
