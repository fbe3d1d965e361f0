#pragma once
// A real HTTP server on 127.0.0.1 (a free port) serving fixed bodies by path, for the web
// client's tests, the menu's end-to-end run and the download benchmark. It counts the
// connections it accepted (by client port) and can add latency to every response.
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "fixtures/ServingThread.h"

namespace velmora::testing {

class NewsServer {
public:
    explicit NewsServer(std::chrono::microseconds latency = {}) : latency_(latency) {
        // Browsers and common servers keep a connection for far more than six requests.
        server_.set_keep_alive_max_count(1000);
        // As common servers do on kept-alive connections; else each small response waits
        // for the client's delayed acknowledgement.
        server_.set_tcp_nodelay(true);
        server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            if (latency_.count() > 0) std::this_thread::sleep_for(latency_);
            std::lock_guard lock(mutex_);
            ports_.insert(request.remote_port);
            requested_.push_back(request.path);
            if (const auto to = redirects_.find(request.path); to != redirects_.end()) {
                response.set_redirect(to->second);
                return;
            }
            const auto it = bodies_.find(request.path);
            if (it == bodies_.end()) {
                response.status = 404;
                response.set_content("no such file", "text/plain");
            } else {
                // Sent as given, as the agency's server sends its files: httplib would
                // otherwise pack every text response afresh, some milliseconds of processor
                // time per request that no real server spends.
                std::shared_ptr<const std::string> body = it->second.body;
                if (!it->second.encoding.empty()) response.set_header("Content-Encoding", it->second.encoding);
                response.set_content_provider(body->size(), it->second.type.c_str(),
                                              [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                                  return sink.write(body->data() + offset, length);
                                              });
            }
        });
        serving_ = std::make_unique<ServingThread>(server_);
    }
    NewsServer(const NewsServer&) = delete;
    NewsServer& operator=(const NewsServer&) = delete;

    // `encoding`: the Content-Encoding the body is already in ("deflate"), if any.
    void serve(const std::string& path, std::string body, std::string type = "text/plain", std::string encoding = {}) {
        std::lock_guard lock(mutex_);
        bodies_[path] = {std::make_shared<const std::string>(std::move(body)), std::move(type), std::move(encoding)};
    }
    void redirect(const std::string& path, std::string location) {
        std::lock_guard lock(mutex_);
        redirects_[path] = std::move(location);
    }
    [[nodiscard]] std::string url(const std::string& path) const { return serving_->url(path); }
    [[nodiscard]] std::size_t connections() {
        std::lock_guard lock(mutex_);
        return ports_.size();
    }
    [[nodiscard]] std::vector<std::string> requested() {
        std::lock_guard lock(mutex_);
        return requested_;
    }

private:
    std::chrono::microseconds latency_;
    httplib::Server server_;
    std::unique_ptr<ServingThread> serving_;  // after the server: it stops first
    std::mutex mutex_;
    struct Body {
        std::shared_ptr<const std::string> body;  // shared with the responses being written
        std::string type, encoding;
    };
    std::map<std::string, Body> bodies_;
    std::map<std::string, std::string> redirects_;
    std::set<int> ports_;
    std::vector<std::string> requested_;
};

}  // namespace velmora::testing
