#pragma once
// The HTTP side of velmora-server: the API routes its parts add, the content folder for
// every other GET, the headers every answer carries (cross-origin isolation for the
// threaded web build), the access log, and a stop that lets requests in flight finish.
#include <functional>
#include <string>
#include <vector>

#include "server/AccessLog.h"
#include "server/ServerSettings.h"
#include "server/hosting/StaticFiles.h"
#include "server/http/HttpServer.h"

namespace velmora {

struct AgencyServerOptions {
    ListenAddress listen;
    int threads = 32;              // API requests handled at the same time
    ConnectionLimits connections;  // trusted proxies are exempt from the per-address limit
    HostingOptions hosting;
    std::string accessLog = "-";
    // Their X-Forwarded-For names the client, their X-Forwarded-Proto how it came.
    std::vector<std::string> trustedProxies;
};

class AgencyServer {
public:
    explicit AgencyServer(AgencyServerOptions options);

    // A route of the server's parts; it comes before the content folder.
    void route(const std::string& method, const std::string& path, HttpHandler handler);
    // What /readyz reports: empty when ready to take enquiries, else what is wrong.
    // /healthz only says the server answers, at once, whatever else is busy.
    void setReadinessCheck(std::function<std::string()> check) { readinessCheck_ = std::move(check); }

    // Listens on the configured address; returns the port (the chosen one for port 0).
    int bind();
    // Answers requests until stop().
    void run();
    // Refuses new connections and returns once requests in flight have their answers.
    void stop() { http_.stop(); }
    // Opens the access log again by its name, connections untouched.
    void reopenLogs() { accessLog_.reopen(); }

    // The client's address: the peer, or the last X-Forwarded-For hop when the peer is a
    // trusted proxy.
    [[nodiscard]] std::string clientOf(const HttpRequest& request) const;
    // Whether the client's request came over TLS: only a trusted proxy can say so.
    [[nodiscard]] bool cameOverTls(const HttpRequest& request) const;

private:
    [[nodiscard]] bool fromTrustedProxy(const HttpRequest& request) const;

    AgencyServerOptions options_;
    StaticFiles files_;
    AccessLog accessLog_;
    HttpServer http_;
    std::function<std::string()> readinessCheck_;
};

}  // namespace velmora
