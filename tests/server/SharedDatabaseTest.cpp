/*
 * Runs real server processes against a real PostgreSQL and checks what they do with it together.
 * One test starts two servers with the same settings, spreads enquiries over both and compares
 * what the mail server received with what each server logged as sent. The other sends bursts of
 * parallel enquiries to one server and counts its database connections before and after a database
 * restart. Both talk to the servers only over HTTP and judge by answers, logs, mail and connection
 * counts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <regex>
#include <set>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fixtures/PostgresServer.h"
#include "fixtures/ServerProcess.h"

using namespace velmora::testing;
using ::testing::HasSubstr;

namespace {

const std::string kSender = "no-reply@velmora-design.example";
const std::string kPassword = "shared-Secret-9";
const std::string kToken = "shared-dashboard-token";

// Takes the enquiry numbers from a server's log, so "enquiry 7 sent" gives 7. A set holds a number
// once even if the log has it twice; a second send by the same server shows in the count of mails
// instead.
std::set<int> sentIn(const std::string& log) {
    std::set<int> ids;
    const std::regex sent("enquiry ([0-9]+) sent");
    for (std::sregex_iterator it(log.begin(), log.end(), sent), end; it != end; ++it) ids.insert(std::stoi((*it)[1]));
    return ids;
}

}  // namespace

// Two servers on one PostgreSQL, both sending: every enquiry goes out exactly once, and
// the statistics one server took show on the other's dashboard.
TEST(SharedDatabase, TwoServersSendEachEnquiryOnceAndShareTheStatistics) {
    PostgresServer database;
    SmtpServer::Options mailOptions;
    mailOptions.certificate = Certificates::get().good;
    mailOptions.user = kSender;
    mailOptions.password = kPassword;
    mailOptions.delaySeconds = 0.2;  // sends overlap between the two servers
    SmtpServer mail(mailOptions);

    // Both servers get this same list, so they share one database and one mail server. The limit
    // of 100 enquiries stays above the 16 posted here, which come from one address.
    const std::vector<std::string> settings = {"database.url=" + database.url(),
                                               "server.access_log=",
                                               "mail.server=localhost",
                                               "mail.port=" + std::to_string(mail.port()),
                                               "mail.ca_file=" + Certificates::get().trustedCa,
                                               "mail.password_env=VELMORA_SHARED_TEST_PASSWORD",
                                               "mail.timeout_seconds=10",
                                               "outbox.poll_seconds=1",
                                               "outbox.retry_first_seconds=1",
                                               "enquiry.rate_limit=100",
                                               "stats.token_env=VELMORA_SHARED_TEST_TOKEN"};
    const std::vector<std::string> environment = {"VELMORA_SHARED_TEST_PASSWORD=" + kPassword,
                                                  "VELMORA_SHARED_TEST_TOKEN=" + kToken};
    ServerProcess first(settings, environment);
    ServerProcess second(settings, environment);

    constexpr int kEnquiries = 16;
    for (int i = 0; i < kEnquiries; ++i) {
        // Even numbers go to the first server and odd ones to the second, eight each.
        const ServerProcess& to = i % 2 == 0 ? first : second;
        httplib::Client client("127.0.0.1", to.port());
        const std::string body = nlohmann::json{
            {"name", "Visitor " + std::to_string(i)},
            {"email", "v@example.org"},
            {"message", "x"}}.dump();
        auto accepted = client.Post("/api/enquiry", body, "application/json");
        ASSERT_TRUE(accepted);
        ASSERT_EQ(accepted->status, 202) << accepted->body;
    }
    // Waits up to 30 seconds (600 times 50 ms) and stops as soon as 16 mails are in.
    for (int i = 0; i < 600 && mail.messages().size() < kEnquiries; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // 2.5 seconds span two polls of the outbox at its one-second interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // a second send would come by now

    const auto messages = mail.messages();
    // A multiset keeps equal bodies apart, so a count of 1 rules out both a lost enquiry and a
    // doubled one.
    std::multiset<std::string> bodies;
    for (const auto& m : messages) bodies.insert(m["body"].get<std::string>());
    EXPECT_EQ(messages.size(), static_cast<std::size_t>(kEnquiries));
    for (int i = 0; i < kEnquiries; ++i) {
        EXPECT_EQ(bodies.count("Name: Visitor " + std::to_string(i) + "<br />Email: v@example.org<br />Message: x"), 1u)
            << i;
    }
    const std::set<int> byFirst = sentIn(readText(first.errors()));
    const std::set<int> bySecond = sentIn(readText(second.errors()));
    // The sizes add up to 16 and no number is in both sets, so each enquiry was logged as sent by
    // exactly one server.
    EXPECT_EQ(byFirst.size() + bySecond.size(), static_cast<std::size_t>(kEnquiries));
    EXPECT_FALSE(byFirst.empty());  // both took part
    EXPECT_FALSE(bySecond.empty());
    for (int id : byFirst) EXPECT_EQ(bySecond.count(id), 0u) << "enquiry " << id << " sent by both";

    httplib::Client toFirst("127.0.0.1", first.port());
    // The events go to the first server and the page is read from the second, so the count of 2
    // can only have come through the database.
    ASSERT_EQ(
        toFirst.Post("/api/stats", R"({"events":["Card_Torvin Loaded","Card_Torvin Loaded"]})", "application/json")
            ->status,
        202);
    httplib::Client toSecond("127.0.0.1", second.port());
    auto page = toSecond.Get("/stats", {{"Authorization", "Bearer " + kToken}});
    ASSERT_TRUE(page);
    EXPECT_THAT(page->body, HasSubstr("<td>Card_Torvin</td><td class=\"n\">2</td>"));
    EXPECT_THAT(page->body, HasSubstr("<td class=\"n\" id=\"sent\">16</td>"));
}

// However many enquiries come at once a server holds at most its pool of connections, and
// a restarted database costs none of them: the stale connections give way to new ones.
TEST(SharedDatabase, ThePoolStaysWithinItsSizeAndOutlivesADatabaseRestart) {
    PostgresServer database;
    // No mail server is started here, and the retry delay of 600 seconds keeps failed sends from
    // coming round again during the test. The limit of 1000 leaves room for both bursts, 48
    // enquiries from one address.
    ServerProcess server({"database.url=" + database.url(), "database.pool_size=3",
                          "server.access_log=", "mail.server=localhost", "mail.port=" + std::to_string(freePort()),
                          "outbox.retry_first_seconds=600", "enquiry.rate_limit=1000"});
    // Posts 24 enquiries from as many threads, each with its own client, and returns how many got
    // a 202. The counter is atomic because the threads raise it together, and it is read only
    // after all have been joined.
    const auto acceptedOfBurst = [&] {
        std::atomic<int> accepted = 0;
        std::vector<std::thread> visitors;
        for (int i = 0; i < 24; ++i) {
            // The number is captured by value, since the loop changes it while the thread runs.
            visitors.emplace_back([&, i] {
                httplib::Client client("127.0.0.1", server.port());
                const std::string body = nlohmann::json{
                    {"name", "Visitor " + std::to_string(i)},
                    {"email", "v@example.org"},
                    {"message", "x"}}.dump();
                auto answer = client.Post("/api/enquiry", body, "application/json");
                if (answer && answer->status == 202) ++accepted;
            });
        }
        for (auto& visitor : visitors) visitor.join();
        return accepted.load();
    };
    EXPECT_EQ(acceptedOfBurst(), 24);
    EXPECT_LE(database.connections(), 3);
    database.restart();
    // With a pool of 3, 24 requests at once have to share connections, here after the restart has
    // cut the old ones.
    EXPECT_EQ(acceptedOfBurst(), 24);
    EXPECT_LE(database.connections(), 3);
}
