#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "fixtures/ServerProcess.h"

using namespace velmora::testing;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// One TCP connection spoken to byte by byte, from a chosen loopback address.
class RawClient {
public:
    explicit RawClient(int port, const char* from = "127.0.0.1") : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in server{};
        server.sin_family = AF_INET;
        server.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&server), sizeof server) == 0;
    }
    ~RawClient() { ::close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool send(const std::string& bytes) {
        return connected_ &&
               ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // What arrives within `wait` (until the server closes, or a whole answer is in).
    std::string receive(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until && !answerComplete(got)) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(buffer, static_cast<std::size_t>(n));
        }
        return got;
    }
    // Whether the server ends the connection within `wait`, whatever it says first.
    bool closedWithin(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (!closed_ && std::chrono::steady_clock::now() < until) receive(std::chrono::milliseconds(100));
        return closed_;
    }
    std::string get(const std::string& path) {
        send("GET " + path + " HTTP/1.1\r\nHost: velmora\r\n\r\n");
        return receive();
    }

private:
    static bool answerComplete(const std::string& got) {
        const auto end = got.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const auto length = got.find("Content-Length: ");
        if (length == std::string::npos || length > end) return true;
        return got.size() >= end + 4 + std::stoul(got.substr(length + 16));
    }

    int fd_;
    bool connected_ = false;
    bool closed_ = false;
};

struct ConnectionLimits : ::testing::Test {
    TempDir content{"velmora-limits"};

    std::unique_ptr<ServerProcess> start(std::vector<std::string> settings) {
        std::filesystem::create_directories(content.path() / "news");
        std::ofstream(content.path() / "news/1.txt") << "2\nA gallery in your pocket\n";
        settings.insert(settings.begin(), {"server.content=" + content.path().string(), "server.access_log="});
        return std::make_unique<ServerProcess>(settings);
    }
};

}  // namespace

// A client that trickles its headers or its body is cut off at the deadline, and others are
// served meanwhile.
TEST_F(ConnectionLimits, TricklingHeadersOrABodyIsCutOffAtItsDeadline) {
    auto server = start({"server.header_timeout_seconds=1", "server.body_timeout_seconds=1"});
    RawClient headers(server->port());
    RawClient body(server->port());
    ASSERT_TRUE(headers.send("GET /news/1.txt HTTP/1.1\r\n"));
    ASSERT_TRUE(
        body.send("POST /api/stats HTTP/1.1\r\nHost: velmora\r\nContent-Type: application/json\r\n"
                  "Content-Length: 100\r\n\r\n{"));
    // Each keeps sending a byte now and then, which no idle timeout would ever cut.
    bool headersCut = false;
    bool bodyCut = false;
    for (int i = 0; i < 80 && !(headersCut && bodyCut); ++i) {
        headersCut = headersCut || !headers.send("X") || headers.closedWithin(std::chrono::milliseconds(100));
        bodyCut = bodyCut || !body.send(" ") || body.closedWithin(std::chrono::milliseconds(100));
        EXPECT_THAT(RawClient(server->port()).get("/news/1.txt"), StartsWith("HTTP/1.1 200"));
    }
    EXPECT_TRUE(headersCut);
    EXPECT_TRUE(bodyCut);
}

TEST_F(ConnectionLimits, OneAddressHoldsAtMostItsShareOfConnections) {
    auto server = start({"server.connections_per_address=3"});
    std::vector<std::unique_ptr<RawClient>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawClient>(server->port()));
        ASSERT_THAT(held.back()->get("/news/1.txt"), StartsWith("HTTP/1.1 200"));  // kept alive
    }
    RawClient fourth(server->port());
    fourth.send("GET /news/1.txt HTTP/1.1\r\nHost: velmora\r\n\r\n");
    EXPECT_EQ(fourth.receive(), "");
    EXPECT_THAT(RawClient(server->port(), "127.0.0.2").get("/news/1.txt"), StartsWith("HTTP/1.1 200"));
    held.front().reset();  // one closes: the address may connect again
    std::string again;
    for (int i = 0; i < 50 && again.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        again = RawClient(server->port()).get("/news/1.txt");
    }
    EXPECT_THAT(again, StartsWith("HTTP/1.1 200"));
}

// Past the cap a new client still gets in: the connection idle longest makes room.
TEST_F(ConnectionLimits, PastTheCapTheLongestIdleConnectionIsClosedFirst) {
    auto server = start({"server.max_connections=4"});
    std::vector<std::unique_ptr<RawClient>> idle;
    for (int i = 0; i < 4; ++i) {
        idle.push_back(std::make_unique<RawClient>(server->port()));
        ASSERT_THAT(idle.back()->get("/news/1.txt"), StartsWith("HTTP/1.1 200"));
        // The server counts a connection idle once it has seen its answer out, a little
        // after the client has it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_THAT(RawClient(server->port()).get("/news/1.txt"), StartsWith("HTTP/1.1 200"));
    EXPECT_TRUE(idle[0]->closedWithin(std::chrono::seconds(5)));
    EXPECT_THAT(idle[3]->get("/news/1.txt"), StartsWith("HTTP/1.1 200"));
}

// Listening on IPv6, an IPv4 client is still its IPv4 address: a proxy at 127.0.0.1 is
// trusted, and its clients are told apart.
TEST_F(ConnectionLimits, AnIpv4ClientOnAnIpv6SocketKeepsItsIpv4Address) {
    const auto log = content.path() / "access.log";
    auto server = start({"server.listen=[::ffff:127.0.0.1]:0", "server.trusted_proxies=127.0.0.1",
                         "server.access_log=" + log.string()});
    RawClient proxy(server->port());
    proxy.send("GET /news/1.txt HTTP/1.1\r\nHost: velmora\r\nX-Forwarded-For: 203.0.113.9\r\n\r\n");
    ASSERT_THAT(proxy.receive(), StartsWith("HTTP/1.1 200"));
    server->stop();
    EXPECT_THAT(readText(log), HasSubstr("\"client\":\"203.0.113.9\""));
}

// Framing a proxy in front could read otherwise is refused before any body is read, and
// the connection closed, so nothing after the headers is taken for a next request.
TEST_F(ConnectionLimits, AmbiguousBodyFramingIsRefusedAndTheConnectionClosed) {
    auto server = start({});
    const char* smuggled = "GET /news/1.txt HTTP/1.1\r\nHost: velmora\r\n\r\n";
    const std::string cases[] = {
        "Content-Length: 5\r\nContent-Length: 47\r\n",
        "Content-Length: 47\r\nTransfer-Encoding: chunked\r\n",
        "Transfer-Encoding: gzip\r\n",
        "Transfer-Encoding: gzip, chunked\r\n",
        "Content-Length: -1\r\n",
    };
    for (const std::string& framing : cases) {
        RawClient client(server->port());
        client.send("POST /api/stats HTTP/1.1\r\nHost: velmora\r\n" + framing + "\r\n{}\r\n" + smuggled);
        const std::string answer = client.receive();
        EXPECT_THAT(answer, StartsWith("HTTP/1.1 400")) << framing;
        EXPECT_THAT(answer, ::testing::Not(HasSubstr("gallery"))) << framing;
        EXPECT_TRUE(client.closedWithin(std::chrono::seconds(5))) << framing;
    }
}

TEST_F(ConnectionLimits, AMethodAPathDoesNotTakeIsRefusedWithWhatItTakes) {
    auto server = start({});
    const struct {
        const char* request;
        const char* status;
        const char* allow;
    } cases[] = {
        {"PUT /news/1.txt", "405", "GET, HEAD"}, {"DELETE /news/1.txt", "405", "GET, HEAD"},
        {"GET /api/enquiry", "405", "POST"},     {"DELETE /stats", "405", "GET, HEAD"},
        {"BREW /news/1.txt", "501", nullptr},
    };
    for (const auto& c : cases) {
        RawClient client(server->port());
        client.send(std::string(c.request) + " HTTP/1.1\r\nHost: velmora\r\nContent-Length: 0\r\n\r\n");
        const std::string answer = client.receive();
        EXPECT_THAT(answer, StartsWith(std::string("HTTP/1.1 ") + c.status)) << c.request;
        if (c.allow != nullptr) {
            EXPECT_THAT(answer, HasSubstr(std::string("Allow: ") + c.allow + "\r\n")) << c.request;
        }
    }
}

// A file's GET never waits for (or keeps) a body: it is refused at once.
TEST_F(ConnectionLimits, ABodyWherePathTakesNoneIsRefusedBeforeItIsSent) {
    auto server = start({});
    RawClient client(server->port());
    client.send("GET /news/1.txt HTTP/1.1\r\nHost: velmora\r\nContent-Length: 1000000\r\n\r\n");
    EXPECT_THAT(client.receive(), StartsWith("HTTP/1.1 413"));
}
