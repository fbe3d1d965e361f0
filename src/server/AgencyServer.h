#pragma once
// The HTTP side of velmora-server: a pool of request threads, the API routes its parts
// add, the content folder for every other GET, the headers every answer carries (cross-
// origin isolation for the threaded web build), a limit on request headers, the access
// log, and a stop that lets requests in flight finish.
#include <functional>
#include <string>
#include <vector>

#include <httplib.h>

#include "server/AccessLog.h"
#include "server/ServerSettings.h"
#include "server/hosting/StaticFiles.h"

namespace velmora {

struct AgencyServerOptions {
    ListenAddress listen;
    int threads = 32;
    HostingOptions hosting;
    std::string accessLog = "-";
    std::vector<std::string> trustedProxies;  // their X-Forwarded-For names the client
};

class AgencyServer {
public:
    explicit AgencyServer(AgencyServerOptions options);

    // Routes of the server's parts; added before bind(), they come before the content.
    void addRoutes(const std::function<void(httplib::Server&)>& add);
    // What /healthz reports besides "ok": empty when healthy, else what is wrong.
    void setHealthCheck(std::function<std::string()> check) { healthCheck_ = std::move(check); }

    // Listens on the configured address; returns the port (the chosen one for port 0).
    int bind();
    // Answers requests until stop().
    void run();
    // Refuses new connections and returns once requests in flight have their answers.
    void stop() { http_.stop(); }

    // The client's address: the peer, or the last X-Forwarded-For hop when the peer is a
    // trusted proxy.
    [[nodiscard]] std::string clientOf(const httplib::Request& request) const;

private:
    AgencyServerOptions options_;
    httplib::Server http_;
    StaticFiles files_;
    AccessLog accessLog_;
    std::function<std::string()> healthCheck_;
    int listenSocket_ = -1;
};

}  // namespace velmora
