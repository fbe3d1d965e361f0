/*
 * Runs an HTTP server on libmicrohttpd, whose event threads call the static functions of Dispatch.
 * begin() creates an Exchange for each request, and request() is then called repeatedly: for the
 * headers, for pieces of the body, and at its end. Routed requests are suspended while a worker
 * runs the handler, then resumed so that request() queues the answer; the fallback answers on the
 * event thread itself. end() reports and deletes the Exchange. mutex_ covers the count of requests
 * in flight, which stop() waits on before it ends the daemon.
 */
#include "server/http/HttpServer.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/core/Error.h"

namespace velmora {

namespace {

constexpr int kListenBacklog = 1024;
// Each connection reads its request headers into a buffer of this size (cleared for every
// request, so larger costs time); headers beyond it are refused by the library itself,
// below it by the server's own limits.
constexpr std::size_t kConnectionMemory = 32 * 1024;

using Clock = std::chrono::steady_clock;

unsigned eventThreads() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    // Counts the CPUs this process may run on, not those of the machine: pinned to 4 of 64, it
    // gets 4 threads. If the mask cannot be read, 2 must do.
    if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 2;
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&cpus)));
}

// An IPv4 client on an IPv6 socket ("::ffff:192.0.2.1") is written as IPv4, so that it
// meets the same limits and proxy settings whatever the server listens on.
std::string addressOf(const sockaddr* address) {
    // Zeroed, so an address of another family comes out as "".
    char text[INET6_ADDRSTRLEN] = {};
    if (address == nullptr) return {};
    if (address->sa_family == AF_INET) {
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    } else if (address->sa_family == AF_INET6) {
        const in6_addr& ip = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
        if (IN6_IS_ADDR_V4MAPPED(&ip)) {
            // A mapped address holds its IPv4 part in the last 4 of its 16 bytes.
            inet_ntop(AF_INET, &ip.s6_addr[12], text, sizeof text);
        } else {
            inet_ntop(AF_INET6, &ip, text, sizeof text);
        }
    }
    return text;
}

int socketOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info == nullptr ? -1 : info->connect_fd;
}

bool isDigits(const std::string& text) {
    // Nineteen digits at most stay below 2^64, so stoull on a text that passed cannot overflow or
    // throw. Signs and spaces, which stoull would take, are refused here.
    return !text.empty() && text.size() <= 19 && text.find_first_not_of("0123456789") == std::string::npos;
}

// What makes a request's body length ambiguous, so that a proxy in front and this server
// could read it differently (and one request smuggle in another); empty when clear.
std::string framingProblem(const HttpRequest& request) {
    std::string length;
    for (const auto& [name, value] : request.headers) {
        if (strcasecmp(name.c_str(), "Content-Length") != 0) continue;
        if (!isDigits(value)) return "the Content-Length is not a number";
        // Lengths are compared as numbers, so "7" and "007" agree. A repeated equal length passes.
        if (!length.empty() && std::stoull(length) != std::stoull(value)) return "two Content-Lengths disagree";
        length = value;
    }
    if (!request.hasHeader("Transfer-Encoding")) return {};
    if (!length.empty()) return "Content-Length and Transfer-Encoding together";
    if (strcasecmp(request.header("Transfer-Encoding").c_str(), "chunked") != 0) {
        return "the only transfer coding taken is chunked";
    }
    return {};
}

bool hasBody(const HttpRequest& request) {
    const std::string length = request.header("Content-Length");
    // A chunked request counts as having a body even if that turns out empty, since its size is
    // not known from the headers.
    return request.hasHeader("Transfer-Encoding") || (isDigits(length) && std::stoull(length) > 0);
}

// The methods HTTP defines: one of these on a path that does not take it is 405, anything
// else 501.
bool isKnownMethod(const std::string& method) {
    for (const char* known : {"GET", "HEAD", "POST", "PUT", "DELETE", "CONNECT", "OPTIONS", "TRACE", "PATCH"}) {
        // Methods are case-sensitive: "get" is not known.
        if (method == known) return true;
    }
    return false;
}

// Raises the process's open-file limit to what it may, so that the connection cap is the
// limit and not the descriptors.
void allowEveryDescriptor() {
    rlimit files{};
    // Raising the soft limit up to the hard one needs no privilege. A failure is ignored and the
    // old limit stays.
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
}

// A listening socket on host:port, its backlog long enough for a burst of new clients.
int listenOn(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return -1;
    int fd = -1;
    // A host may resolve to several addresses, and the first that can be bound and listened on is
    // used. A failed one is closed and reset to -1, which keeps the loop going.
    for (const addrinfo* a = found; a != nullptr && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
        if (fd < 0) continue;
        const int yes = 1;
        // Lets a restarted server bind while connections of the previous run are still in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, kListenBacklog) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// Asks the socket itself, because with port 0 the system picks the number.
int portOf(int socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return -1;
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    return ntohs(reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

}  // namespace

// One request from its first line to its answer having gone out.
struct HttpServer::Exchange {
    // Created by Dispatch::begin() and deleted by Dispatch::end(). A worker holds a reference to
    // it while the connection is suspended.
    HttpServer& server;
    std::string target;  // as sent: path and query
    MHD_Connection* connection;
    ConnectionGuard::Entry* guarded;  // this connection's deadlines
    HttpRequest request;
    HttpResponse response;
    Clock::time_point started{};
    const HttpHandler* route = nullptr;  // else the fallback answers
    bool headersRead = false;
    bool answered = false;  // a response was queued
    bool ready = false;     // a worker wrote the response
    bool tooLarge = false;
};

// The library's callbacks, which get the server as their first argument where they need it. What
// begin() returns becomes the context that request() and end() are handed.
struct Dispatch {
    static void* begin(void* server, const char* target, MHD_Connection* connection) {
        auto* self = static_cast<HttpServer*>(server);
        {
            std::lock_guard lock(self->mutex_);
            // Counted from the request line on, so that stop() also waits for requests whose
            // headers or body are still coming in. finished() takes it back.
            ++self->inFlight_;
        }
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        // The socket context is the entry that connection() stored when the client connected.
        auto* guarded = info == nullptr ? nullptr : static_cast<ConnectionGuard::Entry*>(info->socket_context);
        return new HttpServer::Exchange{*self, target, connection, guarded, {}, {}};
    }

    static MHD_Result admit(void* server, const sockaddr* address, socklen_t) {
        // Refusing here drops the client before connection() is called, so it never gets an entry
        // in the guard.
        return static_cast<HttpServer*>(server)->guard_.admits(addressOf(address)) ? MHD_YES : MHD_NO;
    }

    static void connection(void* server, MHD_Connection* connection, void** context,
                           MHD_ConnectionNotificationCode code) {
        // This context belongs to the connection and outlives its single requests; it is not the
        // Exchange that request() sees.
        ConnectionGuard& guard = static_cast<HttpServer*>(server)->guard_;
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
            *context = guard.opened(socketOf(connection), addressOf(peer == nullptr ? nullptr : peer->client_addr));
        } else {
            guard.closed(socketOf(connection));
        }
    }

    static void end(void*, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
        auto* exchange = static_cast<HttpServer::Exchange*>(*context);
        if (exchange == nullptr) return;
        // Starts the header deadline for the next request on a kept-alive connection. Without this
        // it would stay in Answering, which the sweep passes over.
        if (exchange->guarded != nullptr) exchange->guarded->enter(ConnectionGuard::Phase::Idle);
        // Must come before the delete, as finished() still reads the request and the response.
        exchange->server.finished(*exchange);
        delete exchange;
        *context = nullptr;
    }

    static MHD_Result header(void* headers, MHD_ValueKind, const char* name, const char* value) {
        static_cast<HttpHeaders*>(headers)->emplace_back(name, value == nullptr ? "" : value);
        // MHD_YES asks the library for the next header.
        return MHD_YES;
    }

    static MHD_Result queue(HttpServer::Exchange& exchange) {
        HttpResponse& answer = exchange.response;
        // Set last, so these replace a handler's header of the same name.
        for (const auto& [name, value] : exchange.server.options_.everyAnswer) answer.setHeader(name, value);
        MHD_Response* response =
            answer.fromFile
                ? MHD_create_response_from_fd_at_offset64(answer.fileLength, answer.file.release(), answer.fileOffset)
                : MHD_create_response_from_buffer(answer.body.size(), answer.body.data(), MHD_RESPMEM_MUST_COPY);
        if (response == nullptr) return MHD_NO;
        for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
        // During shutdown clients are told not to send another request on this connection.
        if (exchange.server.stopping_) MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
        const MHD_Result queued =
            MHD_queue_response(exchange.connection, static_cast<unsigned>(answer.status), response);
        // Gives up only this function's reference; a queued response is kept alive by the library
        // until it is sent.
        MHD_destroy_response(response);
        exchange.answered = true;
        return queued;
    }

    // Answers at once, before any body is read, and closes the connection: what follows
    // the headers cannot be told apart from a next request.
    static MHD_Result refuse(HttpServer::Exchange& exchange, int status, const std::string& why) {
        exchange.response.status = status;
        exchange.response.setContent(why + "\n", "text/plain; charset=utf-8");
        exchange.response.setHeader("Connection", "close");
        // Only the status, the content and one header were set above, so an Allow header from
        // resolve() goes out too.
        return queue(exchange);
    }

    static MHD_Result request(void*, MHD_Connection* connection, const char*, const char* method, const char*,
                              const char* upload, std::size_t* uploadSize, void** context) {
        auto& exchange = *static_cast<HttpServer::Exchange*>(*context);
        HttpServerOptions& options = exchange.server.options_;
        // The first call brings the headers alone. The body deadline starts here, even for a
        // request that turns out to have no body.
        if (!exchange.headersRead) {
            exchange.headersRead = true;
            exchange.started = Clock::now();
            if (exchange.guarded != nullptr) exchange.guarded->enter(ConnectionGuard::Phase::Body);
            return readHeaders(exchange, connection, method, options);
        }
        if (exchange.answered) {
            *uploadSize = 0;
            return MHD_YES;
        }
        // Setting the size to 0 tells the library that the piece was consumed; what is left would
        // be offered again.
        if (*uploadSize > 0) {
            // A body sent in chunks past the limit is read to its end and thrown away.
            exchange.tooLarge = exchange.tooLarge || exchange.request.body.size() + *uploadSize > options.maxBodyBytes;
            // Once too large, a body stops growing, so at most maxBodyBytes are held: with a limit
            // of 100 and 80 read, a piece of 30 is dropped, and so is all that follows.
            if (!exchange.tooLarge) exchange.request.body.append(upload, *uploadSize);
            *uploadSize = 0;
            return MHD_YES;
        }
        if (exchange.tooLarge) return refuse(exchange, 413, "request body too large");
        // Reached after a worker has resumed the connection, with its answer written.
        if (exchange.ready) return queue(exchange);
        exchange.server.dispatch(exchange);
        return exchange.ready ? queue(exchange) : MHD_YES;
    }

    static MHD_Result readHeaders(HttpServer::Exchange& exchange, MHD_Connection* connection, const char* method,
                                  const HttpServerOptions& options) {
        HttpRequest& request = exchange.request;
        request.method = method;
        const auto question = exchange.target.find('?');
        // The split comes before the decoding, so an escaped "?" stays in the path: "/a%3Fb?c=1"
        // gives the path "/a?b" and the query "c=1".
        request.path = percentDecode(std::string_view(exchange.target).substr(0, question));
        if (question != std::string::npos) request.query = exchange.target.substr(question + 1);
        MHD_get_connection_values(connection, MHD_HEADER_KIND, &Dispatch::header, &request.headers);
        const MHD_ConnectionInfo* peer = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        request.remoteAddress = addressOf(peer == nullptr ? nullptr : peer->client_addr);
        std::size_t bytes = 0;
        // Each header counts 4 bytes on top of its name and value: a name of 4 and a value of 11
        // make 19.
        for (const auto& [name, value] : request.headers) bytes += name.size() + value.size() + 4;
        if (bytes > options.maxHeaderBytes || request.headers.size() > options.maxHeaderCount) {
            return refuse(exchange, 431, "request headers too large");
        }
        // Comes before any use of the length, so that below all Content-Length headers are known
        // to agree.
        if (const std::string problem = framingProblem(request); !problem.empty())
            return refuse(exchange, 400, problem);
        const std::string length = request.header("Content-Length");
        // Refuses a declared length before a byte of the body is read. A chunked body declares
        // none and is measured in request() as it arrives.
        if (isDigits(length) && std::stoull(length) > options.maxBodyBytes) {
            return refuse(exchange, 413, "request body too large");
        }
        // The route is chosen before the body comes in, so a request for a wrong path or method is
        // turned away without reading it.
        exchange.server.resolve(exchange);
        if (exchange.ready) return refuse(exchange, exchange.response.status, exchange.response.body);
        // Only routes read a body; nothing else buffers one it has no use for.
        if (exchange.route == nullptr && hasBody(request)) return refuse(exchange, 413, "this path takes no body");
        // Answered on the next call, once the body (if any) is in: answering now would
        // cost the connection its keep-alive.
        return MHD_YES;
    }
};

HttpServer::HttpServer(HttpServerOptions options)
    : options_(std::move(options)),
      workers_(options_.workerThreads),
      guard_(options_.connections, std::chrono::milliseconds(250)) {}

HttpServer::~HttpServer() { stop(); }

void HttpServer::route(const std::string& method, const std::string& path, HttpHandler handler) {
    // A second handler for the same method and path replaces the first. resolve() reads routes_
    // without a lock and keeps pointers into it, so routes have to be in place before start().
    routes_[{method, path}] = std::move(handler);
}

// Ends in one of three ways: route set, a refusal written with ready set, or neither, which leaves
// the request to the fallback.
void HttpServer::resolve(Exchange& exchange) {
    const HttpRequest& request = exchange.request;
    // A GET route answers HEAD as well.
    const std::string method = request.method == "HEAD" ? "GET" : request.method;
    if (const auto route = routes_.find({method, request.path}); route != routes_.end()) {
        exchange.route = &route->second;
        return;
    }
    std::string allowed;
    for (const auto& [key, handler] : routes_) {
        // Collects the methods this path has routes for, which tells a wrong method from an
        // unknown path.
        if (key.second == request.path) allowed += (allowed.empty() ? "" : ", ") + key.first;
    }
    if (allowed.empty() && fallback_) {
        // The fallback takes any path without routes, but only for GET and HEAD; other methods
        // there are told so.
        if (method == "GET") return;
        allowed = "GET";
    }
    if (allowed.starts_with("GET")) allowed.insert(3, ", HEAD");
    HttpResponse& refusal = exchange.response;
    // Checked first, so an unknown method gets 501 even on a path that has routes.
    if (!isKnownMethod(request.method)) {
        refusal.status = 501;
        refusal.body = "the method " + request.method + " is not one this server knows";
    } else if (!allowed.empty()) {
        refusal.status = 405;
        refusal.body = "this path takes " + allowed;
        refusal.setHeader("Allow", allowed);
    } else {
        refusal.status = 404;
        refusal.body = "nothing here";
    }
    exchange.ready = true;
}

void HttpServer::dispatch(Exchange& exchange) {
    // From here the time taken is the server's own, so the guard's deadlines stop.
    if (exchange.guarded != nullptr) exchange.guarded->enter(ConnectionGuard::Phase::Answering);
    if (exchange.route == nullptr) {
        // No route here means that resolve() found a fallback. It runs on the event thread, so
        // while it works the other connections of that thread wait.
        fallback_(exchange.request, exchange.response);
        exchange.ready = true;
        return;
    }
    // Set aside until the worker has the answer; the library then calls again.
    MHD_suspend_connection(exchange.connection);
    // The connection is suspended before the job is posted, because a worker may finish and resume
    // it at once. The captured references hold because the library does not end a request while it
    // is suspended.
    workers_.post([&exchange, &handler = *exchange.route] {
        try {
            handler(exchange.request, exchange.response);
        } catch (const std::exception& e) {
            // Starts afresh, so that no header or file of a half-written answer goes out with the
            // 500.
            exchange.response = HttpResponse{};
            exchange.response.status = 500;
            exchange.response.setContent(std::string("internal error: ") + e.what() + "\n",
                                         "text/plain; charset=utf-8");
        }
        // Has to be set before the resume, which makes the library call request() again to look at
        // it. After the resume the event thread may delete the exchange, so nothing may touch it
        // here.
        exchange.ready = true;
        MHD_resume_connection(exchange.connection);
    });
}

void HttpServer::finished(Exchange& exchange) {
    // A request whose client left before an answer was queued is not reported. A file's descriptor
    // has been handed over by now, but bodyBytes() still gives its length.
    if (exchange.answered && options_.answered) {
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - exchange.started).count();
        options_.answered(exchange.request, exchange.response, ms);
    }
    {
        std::lock_guard lock(mutex_);
        --inFlight_;
    }
    // Wakes stop(), which may be waiting for the count to reach zero.
    changed_.notify_all();
}

int HttpServer::start() {
    listenSocket_ = listenOn(options_.host, options_.port);
    if (listenSocket_ < 0) throw Error("cannot listen on " + options_.host + ":" + std::to_string(options_.port));
    const int port = portOf(listenSocket_);
    allowEveryDescriptor();
    // The library's own cap stays above the guard's, which closes idle connections first.
    const auto hardCap = static_cast<unsigned>(options_.connections.maxConnections * 5 / 4 + 64);
    // The port is 0 because the listening socket is handed over ready-made. Suspending must be
    // allowed for dispatch(), and the inter-thread channel (ITC) is what lets MHD_quiesce_daemon
    // work with internal threads.
    daemon_ = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ITC | MHD_USE_TURBO, 0, &Dispatch::admit,
        this, &Dispatch::request, this, MHD_OPTION_LISTEN_SOCKET, static_cast<MHD_socket>(listenSocket_),
        MHD_OPTION_CONNECTION_LIMIT, hardCap, MHD_OPTION_NOTIFY_CONNECTION, &Dispatch::connection, this,
        MHD_OPTION_THREAD_POOL_SIZE, eventThreads(), MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(options_.idleSeconds), MHD_OPTION_URI_LOG_CALLBACK,
        &Dispatch::begin, this, MHD_OPTION_NOTIFY_COMPLETED, &Dispatch::end, this, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        ::close(listenSocket_);
        listenSocket_ = -1;
        throw Error("the HTTP server could not start on " + options_.host + ":" + std::to_string(port));
    }
    return port;
}

void HttpServer::waitUntilStopped() {
    std::unique_lock lock(mutex_);
    // Returns at once if the server has already stopped, since the flag stays set.
    changed_.wait(lock, [this] { return stopped_; });
}

void HttpServer::stop() {
    // Only the first call does the work. A later one, such as the destructor's after an explicit
    // stop(), returns at once without waiting for the first.
    if (stopping_.exchange(true)) return;
    // Null if start() was never called or failed.
    if (daemon_ != nullptr) {
        // Stops accepting but keeps serving open connections. The listening socket comes back to
        // the caller, who has to close it.
        const MHD_socket listening = MHD_quiesce_daemon(daemon_);
        if (listening != MHD_INVALID_SOCKET) ::close(listening);
        {
            std::unique_lock lock(mutex_);
            // Ends as soon as the last request is finished, or after drainSeconds at the latest.
            // The wait gives up the mutex, which finished() needs to lower the count.
            changed_.wait_for(lock, std::chrono::seconds(options_.drainSeconds), [this] { return inFlight_ == 0; });
        }
        MHD_stop_daemon(daemon_);
        daemon_ = nullptr;
    }
    workers_.stop();
    {
        std::lock_guard lock(mutex_);
        // Set last, so waitUntilStopped() returns only once the daemon and the workers have been
        // stopped.
        stopped_ = true;
    }
    changed_.notify_all();
}

}  // namespace velmora
