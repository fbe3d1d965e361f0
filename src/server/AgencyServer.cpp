#include "server/AgencyServer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/core/Error.h"

namespace velmora {

namespace {

// Request headers beyond these are refused: they only cost memory.
constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
constexpr std::size_t kMaxHeaderCount = 100;
// Connections waiting to be accepted; the HTTP library's own default is tiny.
constexpr int kListenBacklog = 1024;

}  // namespace

AgencyServer::AgencyServer(AgencyServerOptions options)
    : options_(std::move(options)), files_(options_.hosting), accessLog_(options_.accessLog) {
    const auto threads = static_cast<std::size_t>(std::max(1, options_.threads));
    http_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    http_.set_keep_alive_max_count(1000);
    http_.set_tcp_nodelay(true);
    http_.set_keep_alive_timeout(5);
    http_.set_read_timeout(10);
    http_.set_write_timeout(30);
    http_.set_socket_options([this](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        listenSocket_ = socket;
    });

    http_.set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        AccessLog::requestStarted();
        std::size_t bytes = 0;
        for (const auto& [name, value] : request.headers) bytes += name.size() + value.size() + 4;
        if (bytes > kMaxHeaderBytes || request.headers.size() > kMaxHeaderCount) {
            response.status = 431;
            response.set_content("request headers too large\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    http_.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
        // The threaded web build needs cross-origin isolation, which needs every answer
        // to say so; nothing here is meant to be embedded by other sites.
        response.set_header("Cross-Origin-Opener-Policy", "same-origin");
        response.set_header("Cross-Origin-Embedder-Policy", "require-corp");
        response.set_header("Cross-Origin-Resource-Policy", "same-origin");
    });
    http_.set_logger([this](const httplib::Request& request, const httplib::Response& response) {
        accessLog_.write(request, response, clientOf(request));
    });

    http_.Get("/healthz", [this](const httplib::Request&, httplib::Response& response) {
        const std::string problem = healthCheck_ ? healthCheck_() : std::string();
        response.status = problem.empty() ? 200 : 503;
        nlohmann::json body = {{"status", problem.empty() ? "ok" : "failing"}};
        if (!problem.empty()) body["problem"] = problem;
        response.set_content(body.dump() + "\n", "application/json");
    });
}

void AgencyServer::addRoutes(const std::function<void(httplib::Server&)>& add) { add(http_); }

int AgencyServer::bind() {
    const auto serveFile = [this](const httplib::Request& request, httplib::Response& response) {
        files_.serve(request, response);
    };
    http_.Get(".*", serveFile);

    int port = options_.listen.port;
    if (port == 0) {
        port = http_.bind_to_any_port(options_.listen.host);
    } else if (!http_.bind_to_port(options_.listen.host, port)) {
        port = -1;
    }
    if (port < 0) {
        throw Error("cannot listen on " + options_.listen.host + ":" + std::to_string(options_.listen.port));
    }
    if (listenSocket_ >= 0) ::listen(listenSocket_, kListenBacklog);
    return port;
}

void AgencyServer::run() { http_.listen_after_bind(); }

std::string AgencyServer::clientOf(const httplib::Request& request) const {
    const auto& proxies = options_.trustedProxies;
    if (std::find(proxies.begin(), proxies.end(), request.remote_addr) == proxies.end()) return request.remote_addr;
    const std::string forwarded = request.get_header_value("X-Forwarded-For");
    if (forwarded.empty()) return request.remote_addr;
    std::string last = forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1);
    last.erase(0, last.find_first_not_of(' '));
    last.erase(last.find_last_not_of(' ') + 1);
    return last.empty() ? request.remote_addr : last;
}

}  // namespace velmora
