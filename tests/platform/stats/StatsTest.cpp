/*
 * Runs the stats client against a real HTTP server in the same process and checks what arrives
 * there. The server's handler stores each post under a mutex and signals a condition variable; the
 * test thread queues events, blocks in waitFor until enough have come, and then compares the
 * lists. Failure is played by a refused port, an unserved path and a socket that never answers.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "fixtures/ServingThread.h"
#include "platform/stats/CollectorStats.h"

using namespace velmora;
using ::testing::ElementsAre;

namespace {

// A collector on 127.0.0.1 at a free port that keeps each posted event's name, or the whole
// body of anything else.
struct Collector {
    httplib::Server server;
    std::unique_ptr<velmora::testing::ServingThread> serving;  // after the server: it stops first
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<std::string> events;
    std::vector<std::string> contentTypes;

    Collector() {
        // Runs on a server thread while the test thread waits, hence the lock around both lists.
        server.Post("/events", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex);
                const auto body = nlohmann::json::parse(request.body);
                // dump() writes keys in alphabetical order, so the text compared later doesn't
                // depend on the order the client wrote them in.
                events.push_back(body.contains("event") ? body.at("event").get<std::string>() : body.dump());
                contentTypes.push_back(request.get_header_value("Content-Type"));
            }
            // Signalled after the lock is released, so the woken test thread can take it at once.
            arrived.notify_all();
            response.status = 204;
        });
        serving = std::make_unique<velmora::testing::ServingThread>(server);
    }
    [[nodiscard]] std::string url() const { return serving->url("/events"); }
    // Bounded only so a broken build fails instead of hanging.
    void waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        // The predicate also covers posts that came before the wait began. A timeout isn't
        // reported here; the caller's comparison then fails.
        arrived.wait_for(lock, std::chrono::seconds(20), [&] { return events.size() >= count; });
    }
};

}  // namespace

TEST(CollectorStats, PostsEachEventAndSightingAsJsonInOrder) {
    Collector collector;
    CollectorStats stats({collector.url()});
    stats.customEvent("Card_Torvin Loaded");
    stats.customEvent(" Loaded");
    stats.customEvent("Brochure \"Quellon\" Loaded");
    // Seconds are sent rounded to two decimals: 12.345 arrives as 12.35.
    stats.sighting({"OilPainting", 12.345});
    collector.waitFor(4);
    EXPECT_THAT(collector.events, ElementsAre("Card_Torvin Loaded", " Loaded", "Brochure \"Quellon\" Loaded",
                                              R"({"sighting":{"seconds":12.35,"target":"OilPainting"}})"));
    EXPECT_EQ(collector.contentTypes.front(), "application/json");
}

TEST(CollectorStats, FailedPostsAreDroppedAndTheNextOneStillGoesOut) {
    Collector collector;
    {
        CollectorStats nowhere({"http://127.0.0.1:1/events", 2000});
        nowhere.customEvent("lost");  // refused: dropped without a word
    }
    CollectorStats stats({collector.url() + "/../missing", 2000});
    stats.customEvent("answered 404");
    CollectorStats good({collector.url()});
    good.customEvent("Poster_Misc Loaded");
    collector.waitFor(1);
    EXPECT_THAT(collector.events, ElementsAre("Poster_Misc Loaded"));
}

TEST(CollectorStats, ShuttingDownEndsAPostToASilentCollector) {
    // A listener that never accepts: the post would wait for its whole timeout.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed port lets the kernel choose a free one, which getsockname reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog without an accept, so the client connects
    // and then waits for a response.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    {
        CollectorStats stats({"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/events", 60000});
        stats.customEvent("held up");
        // Gives the post time to get under way, so that the destructor meets it in flight.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }  // returns at once instead of after a minute
    // Closed only after the client is gone, so closing the socket can't be what ended the post.
    close(listener);
}
