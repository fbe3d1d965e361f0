/*
 * Joins the HTTP server, the content folder and the access log. The constructor derives the HTTP
 * options from its own, registers /readyz as a route and gives the fallback /healthz and the
 * files. bind() starts the HTTP server, and run() then blocks until it has stopped. The log's
 * client address and the TLS test both believe forwarded headers only when the peer is a listed
 * proxy.
 */
#include "server/AgencyServer.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace velmora {

namespace {

HttpServerOptions httpOptions(const AgencyServerOptions& options, AccessLog& log,
                              const std::function<std::string(const HttpRequest&)>& clientOf) {
    HttpServerOptions http;
    http.host = options.listen.host;
    http.port = options.listen.port;
    http.workerThreads = options.threads;
    http.connections = options.connections;
    http.connections.unlimitedAddresses = options.trustedProxies;
    // The threaded web build needs cross-origin isolation, which needs every answer to
    // say so; nothing here is meant to be embedded by other sites.
    http.everyAnswer = {{"Cross-Origin-Opener-Policy", "same-origin"},
                        {"Cross-Origin-Embedder-Policy", "require-corp"},
                        {"Cross-Origin-Resource-Policy", "same-origin"}};
    if (log.enabled()) {
        // Holds the log by reference, so the log must outlive the HTTP server; clientOf is copied
        // because the caller passes a temporary.
        http.answered = [&log, clientOf](const HttpRequest& request, const HttpResponse& response, double ms) {
            log.write(request, response, clientOf(request), ms);
        };
    }
    return http;
}

}  // namespace

// http_ is built from options_ and keeps a reference to accessLog_, so it must stay declared after
// both in the class: that order, not this list, decides. The lambdas hold `this`, so the object
// must stay where it was built.
AgencyServer::AgencyServer(AgencyServerOptions options)
    : options_(std::move(options)),
      files_(options_.hosting),
      accessLog_(options_.accessLog),
      http_(httpOptions(options_, accessLog_, [this](const HttpRequest& r) { return clientOf(r); })) {
    route("GET", "/readyz", [this](const HttpRequest&, HttpResponse& response) {
        // Looked up at each request, so a check set after construction counts; with none set the
        // answer is 200 "ready".
        const std::string problem = readinessCheck_ ? readinessCheck_() : std::string();
        response.status = problem.empty() ? 200 : 503;
        nlohmann::json body = {{"status", problem.empty() ? "ready" : "unready"}};
        if (!problem.empty()) body["problem"] = problem;
        response.setHeader("Cache-Control", "no-store");
        response.setContent(body.dump() + "\n", "application/json");
    });
    // Liveness on the event threads, beside the files: it never waits for a worker.
    http_.fallback([this](const HttpRequest& request, HttpResponse& response) {
        if (request.path == "/healthz") {
            response.setHeader("Cache-Control", "no-store");
            return response.setContent("{\"status\":\"ok\"}\n", "application/json");
        }
        files_.serve(request, response);
    });
}

void AgencyServer::route(const std::string& method, const std::string& path, HttpHandler handler) {
    http_.route(method, path, std::move(handler));
}

int AgencyServer::bind() { return http_.start(); }

void AgencyServer::run() { http_.waitUntilStopped(); }

bool AgencyServer::fromTrustedProxy(const HttpRequest& request) const {
    const auto& proxies = options_.trustedProxies;
    return std::find(proxies.begin(), proxies.end(), request.remoteAddress) != proxies.end();
}

std::string AgencyServer::clientOf(const HttpRequest& request) const {
    if (!fromTrustedProxy(request)) return request.remoteAddress;
    const std::string forwarded = request.header("X-Forwarded-For");
    if (forwarded.empty()) return request.remoteAddress;
    std::string last = forwarded.substr(forwarded.rfind(',') == std::string::npos ? 0 : forwarded.rfind(',') + 1);
    last.erase(0, last.find_first_not_of(' '));
    last.erase(last.find_last_not_of(' ') + 1);
    // A header ending in a comma or blanks leaves nothing, and the peer's address stands in.
    return last.empty() ? request.remoteAddress : last;
}

bool AgencyServer::cameOverTls(const HttpRequest& request) const {
    return fromTrustedProxy(request) && request.header("X-Forwarded-Proto") == "https";
}

}  // namespace velmora
