#pragma once
// HTTP/1.1 over an event-driven server library: a few event threads (one per CPU the
// process may use) read requests and send answers, files straight from the kernel's page
// cache; handlers that may wait run on a pool of their own while their connection is set
// aside. Limits on connections (deadlines, per address, in all), request headers and
// bodies (read only for routes, which take them), framing that could be read two ways
// refused, headers every answer carries, a hook after each answer, and a stop that lets
// requests in flight finish.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "server/http/ConnectionGuard.h"
#include "server/http/HttpMessage.h"
#include "server/http/WorkerPool.h"

struct MHD_Daemon;

namespace velmora {

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

struct HttpServerOptions {
    std::string host;  // a name or address; "0.0.0.0" all interfaces
    int port = 0;      // 0: any free port
    int workerThreads = 32;
    std::size_t maxHeaderBytes = 16 * 1024;
    std::size_t maxHeaderCount = 100;
    std::size_t maxBodyBytes = 64 * 1024;  // the largest any route takes: a statistics batch
    int idleSeconds = 10;                  // a connection silent this long is closed
    ConnectionLimits connections;
    int drainSeconds = 30;  // stop() waits at most this long for requests in flight
    HttpHeaders everyAnswer;
    // After each answer has gone out (or its client left): the request, the answer and
    // the milliseconds since its headers were read.
    std::function<void(const HttpRequest&, const HttpResponse&, double)> answered;
};

class HttpServer {
public:
    explicit HttpServer(HttpServerOptions options);
    // stop() if not done yet.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // A handler for one method and path (GET also takes HEAD); it runs on the worker pool
    // and may wait.
    void route(const std::string& method, const std::string& path, HttpHandler handler);
    // Every other GET and HEAD; it runs on an event thread and must not wait. Other methods
    // there are refused (405 with the methods a path takes, 501 for unknown ones).
    void fallback(HttpHandler handler) { fallback_ = std::move(handler); }

    // Listens; returns the port (the chosen one for port 0). Throws when it cannot.
    int start();
    // Returns once stop() has finished.
    void waitUntilStopped();
    // Takes no new connections, lets the requests in flight finish, then closes the rest.
    void stop();

private:
    struct Exchange;
    friend struct Dispatch;
    // Who answers the request: its route, the fallback, or a refusal written into it.
    void resolve(Exchange& exchange);
    void dispatch(Exchange& exchange);
    void finished(Exchange& exchange);

    HttpServerOptions options_;
    std::map<std::pair<std::string, std::string>, HttpHandler> routes_;
    HttpHandler fallback_;
    WorkerPool workers_;
    ConnectionGuard guard_;
    MHD_Daemon* daemon_ = nullptr;
    int listenSocket_ = -1;

    std::mutex mutex_;
    std::condition_variable changed_;
    int inFlight_ = 0;
    std::atomic<bool> stopping_{false};
    bool stopped_ = false;
};

}  // namespace velmora
