/*
 * Tests the path of an enquiry from the HTTP post through the SQLite outbox to the mail, with a
 * real velmora-server and a real SMTP server. A test starts one or both, posts JSON, then polls
 * the mail server's messages or the server's error log until the expected state is there. Servers
 * started within one test share the outbox file unless a setting moves it, which is how the
 * restart tests hand an enquiry from a killed server to the next. Where a test claims that
 * something happens only once or not again, it waits a further settling time before it counts.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <httplib.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>
#include <thread>

#include "contact/enquiry/Enquiry.h"
#include "fixtures/ServerProcess.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::HasSubstr;

namespace {

const std::string kSender = "no-reply@velmora-design.example";
// Neither this address nor the sender is passed on by startServer, so both have to agree with what
// the server uses by its own settings.
const std::string kMailbox = "enquiries@velmora-design.example";
// The SMTP server expects this password and velmora-server gets it through its environment, not
// through a setting. One test also uses it as the token for the dashboard.
const std::string kPassword = "relay-Secret-42";

// The relay between a real velmora-server and a real SMTP server with STARTTLS: the
// outbox in a fresh SQLite file, retries after a second.
struct Relay : ::testing::Test {
    TempDir state{"velmora-relay"};
    const Certificates& certs = Certificates::get();

    // With port 0 the system picks a free port, which callers read back with port(). A fixed port
    // is for a mail server that comes up where velmora-server has already been trying. The refuse
    // argument is a recipient address to be turned down.
    std::unique_ptr<SmtpServer> startMail(int port = 0, double delaySeconds = 0, const std::string& refuse = {}) {
        SmtpServer::Options o;
        o.refuse = refuse;
        o.certificate = certs.good;
        o.user = kSender;
        o.password = kPassword;
        o.port = port;
        o.delaySeconds = delaySeconds;
        return std::make_unique<SmtpServer>(o);
    }
    std::unique_ptr<ServerProcess> startServer(int mailPort, std::vector<std::string> extra = {}) {
        // Retry, poll and lease are all cut to one second so that a second try comes soon;
        // settle() is measured against these values and has to grow with them.
        std::vector<std::string> settings = {
            "database.url=sqlite:" + (state.path() / "outbox.sqlite").string(),
            "server.access_log=",
            "mail.server=localhost",
            "mail.port=" + std::to_string(mailPort),
            "mail.ca_file=" + certs.trustedCa,
            "mail.password_env=VELMORA_RELAY_TEST_PASSWORD",
            "mail.timeout_seconds=5",
            "outbox.retry_first_seconds=1",
            "outbox.retry_max_seconds=1",
            "outbox.poll_seconds=1",
            "outbox.lease_seconds=1",
        };
        // The extra settings come after the defaults, so a test can name one of them again, as the
        // proxy test does with database.url.
        settings.insert(settings.end(), extra.begin(), extra.end());
        return std::make_unique<ServerProcess>(settings,
                                               std::vector<std::string>{"VELMORA_RELAY_TEST_PASSWORD=" + kPassword});
    }
    static httplib::Result post(const ServerProcess& server, const std::string& body,
                                const httplib::Headers& headers = {}) {
        // A client of its own for each post means a new connection each time, and lets several
        // threads post at once without sharing anything.
        httplib::Client client("127.0.0.1", server.port());
        return client.Post("/api/enquiry", headers, body, "application/json");
    }
    static std::string enquiryJson(const Enquiry& e) {
        return nlohmann::json{{"name", e.name}, {"email", e.email}, {"message", e.message}}.dump();
    }
    // Waiting on real servers is real time by nature; the tests assert counts, not times.
    static void waitFor(const std::function<bool()>& condition, int seconds = 30) {
        // Twenty turns of 50 ms make a second, so the default allows about 30 seconds. Running out
        // of time is not a failure here; the caller's next assertion has to notice it.
        for (int i = 0; i < seconds * 20 && !condition(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Longer than one retry delay plus one poll, 2 seconds together, so an unwanted second send
    // would have shown up by then.
    static void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(2500)); }
};

// The angle brackets, the ampersand and the line break are there so that the comparison of mail
// bodies also covers how special characters are turned into HTML.
const Enquiry kEnquiry{"Ada <Lovelace>", "ada@example.org", "Two lines\nof enquiry & more"};

}  // namespace

TEST_F(Relay, AnAcceptedEnquiryIsMailedOnceAsTheFormsMail) {
    auto mail = startMail();
    auto server = startServer(mail->port());

    auto accepted = post(*server, enquiryJson(kEnquiry));
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 202);
    EXPECT_EQ(nlohmann::json::parse(accepted->body)["status"], "accepted");

    waitFor([&] { return !mail->messages().empty(); });
    settle();  // a second send would come within a retry
    const auto messages = mail->messages();
    ASSERT_EQ(messages.size(), 1u);
    // The expected body is built by enquiryMail itself, so the test pins the relay to that
    // function's mail rather than to a copy of its text.
    const MailMessage expected = enquiryMail(kEnquiry, kSender, kMailbox);
    EXPECT_EQ(messages[0]["mail_from"], kSender);
    EXPECT_EQ(messages[0]["rcpt_tos"], nlohmann::json::array({kMailbox}));
    EXPECT_EQ(messages[0]["headers"]["Subject"], "BUSINESS ENQUIRY (via Velmora Design app)");
    EXPECT_EQ(messages[0]["body"], expected.htmlBody);
    EXPECT_EQ(messages[0]["headers"]["Reply-To"], kEnquiry.email);
    EXPECT_THAT(readText(server->errors()), HasSubstr("enquiry 1 sent"));
    EXPECT_THAT(readText(server->errors()), ::testing::Not(HasSubstr(kPassword)));
}

TEST_F(Relay, WithTheMailServerDownTheEnquiryWaitsAndGoesOutOnceWhenItIsBack) {
    // Nothing listens on this port yet, so the first tries fail to connect. The number is kept
    // because the mail server has to appear later on the very port the server was told.
    const int mailPort = freePort();
    auto server = startServer(mailPort);
    ASSERT_EQ(post(*server, enquiryJson(kEnquiry))->status, 202);

    // Waiting for the second try proves that the server really repeats by itself before the mail
    // server is brought up.
    waitFor([&] { return readText(server->errors()).find("(try 2)") != std::string::npos; });
    EXPECT_THAT(readText(server->errors()), HasSubstr("enquiry 1 not sent (try 1), next try in 1 s"));
    auto mail = startMail(mailPort);
    waitFor([&] { return !mail->messages().empty(); });
    settle();
    EXPECT_EQ(mail->messages().size(), 1u);
}

// Killed while the mail server had not yet answered: the mail server did not take it, the
// restarted server sends it once the killed one's hold on it has run out.
// A mailbox the mail server refuses for good is not asked again and again: the enquiry
// ends as refused, said once in the log and on the dashboard.
TEST_F(Relay, AnEnquiryRefusedForGoodIsNotTriedAgain) {
    auto mail = startMail(0, 0, kMailbox);
    auto server = startServer(mail->port(), {"stats.token_env=VELMORA_RELAY_TEST_PASSWORD"});
    ASSERT_EQ(post(*server, enquiryJson(kEnquiry))->status, 202);
    // A refused enquiry never reaches messages(), so the log is the only sign that the try is
    // over.
    waitFor([&] { return readText(server->errors()).find("enquiry 1 failed") != std::string::npos; });
    settle();  // a retry would come within a second
    const std::string log = readText(server->errors());
    EXPECT_THAT(log, HasSubstr("enquiry 1 failed, not to be tried again: the mail server localhost:"));
    EXPECT_THAT(log, HasSubstr("refused the mail to " + kMailbox + " for good (550)"));
    EXPECT_THAT(log, ::testing::Not(HasSubstr("not sent (try")));
    EXPECT_TRUE(mail->messages().empty());
    httplib::Client client("127.0.0.1", server->port());
    auto page = client.Get("/stats", {{"Authorization", "Bearer " + kPassword}});
    // The enquiry has to move from one count to the other: if it stayed under waiting, the
    // dashboard would show a mail that is still to come.
    EXPECT_THAT(page->body, HasSubstr("<td class=\"n\" id=\"refused\">1</td>"));
    EXPECT_THAT(page->body, HasSubstr("<td class=\"n\" id=\"waiting\">0</td>"));
}

// A client that lost its 202 posts again with the same key: the first answer, one mail,
// and a Message-ID made from the key, the same whichever server stored it.
TEST_F(Relay, ARepeatWithTheSameKeyIsTheSameEnquiry) {
    auto mail = startMail();
    auto server = startServer(mail->port());
    const httplib::Headers keyed{{"Idempotency-Key", "form-7f3a9c21d4e8b605"}};
    auto first = post(*server, enquiryJson(kEnquiry), keyed);
    auto again = post(*server, enquiryJson(kEnquiry), keyed);
    ASSERT_EQ(first->status, 202);
    ASSERT_EQ(again->status, 202);
    EXPECT_EQ(nlohmann::json::parse(again->body)["id"], nlohmann::json::parse(first->body)["id"]);
    // One key is too short and the other contains angle brackets. The key becomes part of the
    // Message-ID, which is itself enclosed in such brackets, so characters like these have to be
    // turned away.
    for (const char* bad : {"short", "form-7f3a9c21d4e8b605<x>"}) {
        EXPECT_EQ(post(*server, enquiryJson(kEnquiry), {{"Idempotency-Key", bad}})->status, 400) << bad;
    }
    waitFor([&] { return !mail->messages().empty(); });
    settle();
    const auto messages = mail->messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["headers"]["Message-ID"], "<enquiry-form-7f3a9c21d4e8b605@velmora-design.example>");
}

// Ready means enquiries get through: unready while one has waited too long to be mailed or
// while the database's disk lacks room; /healthz only says the server answers.
TEST_F(Relay, ReadinessFollowsTheOutboxAndTheDisk) {
    const int mailPort = freePort();
    // With no mail server on the port, the enquiry stays in the outbox and passes the one-second
    // limit soon after it was accepted.
    auto server = startServer(mailPort, {"outbox.ready_max_wait_seconds=1"});
    httplib::Client client("127.0.0.1", server->port());
    const auto ready = [&] { return client.Get("/readyz")->status; };
    EXPECT_EQ(ready(), 200);
    ASSERT_EQ(post(*server, enquiryJson(kEnquiry))->status, 202);
    waitFor([&] { return ready() == 503; });
    EXPECT_THAT(client.Get("/readyz")->body, HasSubstr("\"problem\":\"the oldest of 1 enquiries waiting has waited"));
    EXPECT_EQ(client.Get("/healthz")->body, "{\"status\":\"ok\"}\n");
    auto mail = startMail(mailPort);
    waitFor([&] { return ready() == 200; });
    EXPECT_EQ(ready(), 200);

    // A million MB, about 1 TB, is meant to exceed the free space of the disk. The outbox is empty
    // again by now, so the lack of room is the only reason left for the 503.
    auto cramped = startServer(mailPort, {"server.ready_min_free_mb=1000000"});
    auto answer = httplib::Client("127.0.0.1", cramped->port()).Get("/readyz");
    EXPECT_EQ(answer->status, 503);
    EXPECT_THAT(answer->body, HasSubstr("MB free"));
}

TEST_F(Relay, KilledDuringTheSendTheEnquiryGoesOutOnceAfterARestart) {
    // The mail server takes three seconds to answer, which still fits the five-second mail
    // timeout, so the send after the restart can succeed.
    auto mail = startMail(0, 3.0);
    auto server = startServer(mail->port());
    ASSERT_EQ(post(*server, enquiryJson(kEnquiry))->status, 202);
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    server->kill();
    // The kill comes after 1 second and this wait ends at about 3.5, past the three-second delay,
    // so a mail taken in spite of the kill would be seen. The one-second lease of the killed
    // server runs out in the meantime as well.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    EXPECT_TRUE(mail->messages().empty());

    auto restarted = startServer(mail->port());
    waitFor([&] { return !mail->messages().empty(); });
    settle();
    EXPECT_EQ(mail->messages().size(), 1u);
    EXPECT_THAT(readText(restarted->errors()), HasSubstr("enquiry 1 sent"));
}

// Enquiries that arrive together are stored together: each is answered with its own
// number, none is lost, and each is mailed once.
TEST_F(Relay, EnquiriesPostedAtOnceAreEachStoredAndMailedOnce) {
    auto mail = startMail();
    // The clients all come from one address, so the limit for an address has to be above 24.
    auto server = startServer(mail->port(), {"enquiry.rate_limit=100"});
    constexpr int kClients = 24;
    // Both vectors have their full size before the threads start and each thread writes only its
    // own element, so no lock is needed. They are read after the joins.
    std::vector<int> statuses(kClients);
    std::vector<std::int64_t> ids(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            auto answer = post(*server, enquiryJson({"Ada " + std::to_string(i), "ada@example.org", "At once"}));
            statuses[i] = answer ? answer->status : -1;
            // A post that fails leaves its id at 0, so two failures would also look like a
            // repeated number below; the check of the statuses tells the cases apart.
            if (answer && answer->status == 202) ids[i] = nlohmann::json::parse(answer->body)["id"];
        });
    }
    for (std::thread& client : clients) client.join();
    EXPECT_THAT(statuses, ::testing::Each(202));
    std::sort(ids.begin(), ids.end());
    // After sorting, equal numbers stand side by side, so finding no equal neighbours means that
    // all are different.
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two enquiries got one number";

    waitFor([&] { return mail->messages().size() >= kClients; });
    settle();
    // Counting mails is not enough, since one lost and one sent twice would still make 24. The
    // bodies differ by name, from "Ada 0" to "Ada 23", so 24 mails with 24 different bodies mean
    // one for each enquiry.
    std::set<std::string> names;
    for (const auto& message : mail->messages()) names.insert(message["body"].get<std::string>());
    EXPECT_EQ(mail->messages().size(), static_cast<std::size_t>(kClients));
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kClients));
}

// A crash after the mail server took the mail but before it was marked sent: the restarted
// server sends it again, and the receiver can tell it is the same mail.
TEST_F(Relay, AResentEnquiryCarriesTheMessageIdOfItsFirstSend) {
    auto mail = startMail();
    auto server = startServer(mail->port());
    ASSERT_EQ(post(*server, enquiryJson(kEnquiry))->status, 202);
    // The log line shows that the first send is complete. Killing the server before the file is
    // opened makes sure it does not write to the outbox while the row is changed.
    waitFor([&] { return readText(server->errors()).find("enquiry 1 sent") != std::string::npos; });
    server->kill();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((state.path() / "outbox.sqlite").c_str(), &db), SQLITE_OK);
    // Clearing sent_at puts the enquiry back among those to be mailed, and clearing claimed_until
    // frees it, so the next server can take it without waiting for a lease.
    EXPECT_EQ(sqlite3_exec(db, "UPDATE outbox SET sent_at = NULL, claimed_until = NULL", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    auto restarted = startServer(mail->port());
    waitFor([&] { return mail->messages().size() == 2; });
    const auto messages = mail->messages();
    ASSERT_EQ(messages.size(), 2u);
    const std::string id = messages[0]["headers"]["Message-ID"];
    // No key was posted, so the identifier is built from the enquiry's number, a dot and further
    // digits. It has to stay the same across the restart, so a value made anew for each send would
    // fail the next check.
    EXPECT_THAT(id, ::testing::MatchesRegex("<enquiry-1\\.[0-9]+@velmora-design\\.example>"));
    EXPECT_EQ(messages[1]["headers"]["Message-ID"], id);
}

namespace {

struct RequestCase {
    const char* name;
    std::string body;
    httplib::Headers headers;
    int status;
    // Left empty for cases that expect 202, where it is not looked at.
    const char* error;  // part of the answer's "error"
};

}  // namespace

TEST_F(Relay, RequestsAreCheckedLikeTheFormAndWithinLimits) {
    // No mail server is needed, as only the answers to the posts are checked. Four of the cases
    // are accepted and all come from one address, so the default rate limit has to allow at least
    // four.
    auto server = startServer(freePort());
    const auto json = [](const std::string& name, const std::string& email, const std::string& message) {
        return enquiryJson({name, email, message});
    };
    std::string accented;
    // Each turn adds one character of two bytes, 4000 bytes in all. The case is accepted while
    // 2001 plain letters are refused, so the limit of 2000 counts characters and not bytes.
    for (int i = 0; i < 2000; ++i) accented += "\xc3\xa9";
    // Most refusals sit just past a limit: 101 letters for a name, and 243 letters plus the 12 of
    // "@example.org" make an address of 255. The 17000-letter message breaks two limits, and 413
    // shows that the size of the body is checked before the fields.
    const RequestCase cases[] = {
        {"valid", json("Ada", "ada@example.org", "Hello"), {}, 202, ""},
        {"empty message", json("Ada", "ada@example.org", ""), {}, 202, ""},
        {"2000 two-byte characters", json("Ada", "ada@example.org", accented), {}, 202, ""},
        {"no name", json("", "ada@example.org", "Hello"), {}, 422, "Name is missing!"},
        {"address without @", json("Ada", "ada.example.org", "Hello"), {}, 422, "Valid Email is missing!"},
        {"all empty", json("", "", ""), {}, 422, "Email is missing! Name is Missing! Message is missing!"},
        {"name of 101", json(std::string(101, 'n'), "ada@example.org", "x"), {}, 422, "name is longer than 100"},
        {"address of 255", json("Ada", std::string(243, 'a') + "@example.org", "x"), {}, 422, "email is longer"},
        {"message of 2001", json("Ada", "ada@example.org", std::string(2001, 'm')), {}, 422, "message is longer"},
        {"body over 16 KB", json("Ada", "ada@example.org", std::string(17000, 'm')), {}, 413, "larger than"},
        {"not JSON", "name=Ada", {}, 400, "JSON object"},
        {"a field missing", R"({"name":"Ada","email":"ada@example.org"})", {}, 400, "JSON object"},
        {"a number", R"({"name":1,"email":"ada@example.org","message":"x"})", {}, 400, "JSON object"},
        {"a NUL in a field", R"({"name":"Ada\u0000Eve","email":"ada@example.org","message":"x"})", {}, 400, "NUL"},
        {"another site's page",
         json("Ada", "ada@example.org", "x"),
         {{"Origin", "https://evil.example"}},
         403,
         "origin"},
        {"its own page", json("Ada", "ada@example.org", "x"), {{"Origin", server->origin()}}, 202, ""},
    };
    for (const RequestCase& c : cases) {
        auto result = post(*server, c.body, c.headers);
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, c.status) << c.name << ": " << result->body;
        const auto answer = nlohmann::json::parse(result->body);
        if (c.status == 202) {
            EXPECT_EQ(answer["status"], "accepted") << c.name;
        } else {
            EXPECT_THAT(answer["error"].get<std::string>(), HasSubstr(c.error)) << c.name;
        }
    }
    const auto refused = nlohmann::json::parse(post(*server, json("", "ada@example.org", "Hello"))->body);
    // Besides the plain error, a refusal carries the status text with its colour tag, ready for
    // the form to show.
    EXPECT_EQ(refused["status"], "<color=#ff0000ff>Name is missing!</color>");
}

TEST_F(Relay, EachClientAddressHasItsOwnLimitAndCannotForgeAnother) {
    auto direct = startServer(freePort(), {"enquiry.rate_limit=2"});
    const std::string body = enquiryJson(kEnquiry);
    EXPECT_EQ(post(*direct, body)->status, 202);
    EXPECT_EQ(post(*direct, body, {{"X-Forwarded-For", "203.0.113.7"}})->status, 202);
    // This server trusts no proxy, so the header is ignored: three posts with different claims
    // count for the same connection address, and the third exceeds the limit of 2.
    auto limited = post(*direct, body, {{"X-Forwarded-For", "203.0.113.8"}});
    EXPECT_EQ(limited->status, 429);
    EXPECT_FALSE(limited->get_header_value("Retry-After").empty());
    // A refused form does not use up the allowance, and is still told what is missing.
    EXPECT_EQ(post(*direct, enquiryJson({"", "a@b.c", "x"}))->status, 422);
    direct->stop();

    auto proxied = startServer(freePort(), {"enquiry.rate_limit=1", "server.trusted_proxies=127.0.0.1",
                                            "database.url=sqlite:" + (state.path() / "other.sqlite").string()});
    EXPECT_EQ(post(*proxied, body, {{"X-Forwarded-For", "203.0.113.7"}})->status, 202);
    EXPECT_EQ(post(*proxied, body, {{"X-Forwarded-For", "203.0.113.8"}})->status, 202);
    // From a trusted proxy the last entry counts, the one the proxy itself added, and that address
    // has already used its single enquiry. If the first entry were taken, a client could choose a
    // new address for each post and this would be 202.
    EXPECT_EQ(post(*proxied, body, {{"X-Forwarded-For", "198.51.100.1, 203.0.113.7"}})->status, 429);
}
