/*
 * Tests the statistics endpoints, the dashboard and its login against a running server process
 * with an SQLite file in a temporary directory. The fixture starts a server before each test; a
 * test that needs other settings or a prepared file stops it and starts another on the same path.
 * Events go in over HTTP, and results are read from the dashboard's HTML or by counting rows in
 * the file directly. Requests can pose as coming from other addresses through forwarding headers,
 * and a helper signs session cookies so that expiry and tampering can be tried without waiting.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include "fixtures/ServerProcess.h"

using namespace velmora::testing;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string kToken = "dashboard-token-7f3a";

// Members are destroyed in reverse order, so the client goes first, then the server process, and
// the directory holding its database last. A new member that uses the server belongs below it.
struct Statistics : ::testing::Test {
    TempDir state{"velmora-stats"};
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<httplib::Client> client;

    void SetUp() override { start({}); }
    // Starts a server on the fixture's database, ending the one before. The old client and server
    // are dropped first, so two processes do not share the file, and the client is made last
    // because it needs the new server's port. What the file holds survives the change.
    void start(const std::vector<std::string>& more) {
        client.reset();
        server.reset();
        std::vector<std::string> settings{"database.url=sqlite:" + database().string(),
                                          "server.access_log=",
                                          "mail.server=localhost",
                                          "mail.port=" + std::to_string(freePort()),
                                          "stats.token_env=VELMORA_TEST_STATS_TOKEN",
                                          "outbox.retry_first_seconds=60",
                                          "server.trusted_proxies=127.0.0.1"};
        settings.insert(settings.end(), more.begin(), more.end());
        server =
            std::make_unique<ServerProcess>(settings, std::vector<std::string>{"VELMORA_TEST_STATS_TOKEN=" + kToken});
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    [[nodiscard]] std::filesystem::path database() const { return state.path() / "stats.sqlite"; }
    // Rows of a table, straight from the file.
    std::int64_t storedRows(const std::string& table = "stat_days") { return rowsIn(database(), table); }
    // Opens its own connection to the file, so it works beside a running server. A missing table
    // leaves the statement null, the step then yields no row, and the result is -1, which no real
    // count can equal.
    static std::int64_t rowsIn(const std::filesystem::path& file, const std::string& table) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        sqlite3_stmt* count = nullptr;
        // SQLite cannot bind a table name as a parameter, so it is joined into the text; callers
        // pass fixed names.
        sqlite3_prepare_v2(db, ("SELECT COUNT(*) FROM " + table).c_str(), -1, &count, nullptr);
        const std::int64_t rows = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_finalize(count);
        sqlite3_close(db);
        return rows;
    }
    // Gives the HTTP status, or -1 when no answer came, so a dead connection fails a comparison
    // instead of dereferencing an empty result.
    int postEvents(const std::string& body) {
        auto result = client->Post("/api/stats", body, "application/json");
        return result ? result->status : -1;
    }
    httplib::Result dashboard(const httplib::Headers& headers = {}) { return client->Get("/stats", headers); }
};

// A session cookie ending at `endsAt` as the server signs one (HMAC-SHA-256 with the
// token), or with another key.
std::string sessionCookie(long long endsAt, const std::string& key = kToken) {
    // The signed text carries a prefix that the cookie does not show. The cookie itself is the end
    // time in digits, a dot and the signature in hex, so the end can be read by anyone but changed
    // only with the key.
    const std::string text = "velmora-stats-session:" + std::to_string(endsAt);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(text.data()),
         text.size(), digest, &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // Each byte becomes two digits, high half first: 0xa7 gives "a" and then "7". SHA-256 has
        // 32 bytes, so the signature is 64 characters long.
        hex += "0123456789abcdef"[digest[i] >> 4];
        hex += "0123456789abcdef"[digest[i] & 15];
    }
    return "velmora_stats=" + std::to_string(endsAt) + "." + hex;
}

}  // namespace

// Covers the two accepted forms, a single event and a list that may mix strings and objects.
// Card_Torvin comes once in the first post and twice in the second, hence 3 on the page.
TEST_F(Statistics, EventsAreStoredAndTheDashboardShowsThemWithTheOutbox) {
    EXPECT_EQ(postEvents(R"({"event":"Card_Torvin Loaded"})"), 202);  // what the app's client sends
    EXPECT_EQ(postEvents(R"({"events":["Card_Torvin Loaded",{"event":"Brochure_Quellon Loaded"},)"
                         R"("Card_Torvin Loaded","<script>alert(1)</script> Loaded"]})"),
              202);
    auto enquiry =
        client->Post("/api/enquiry", R"({"name":"Ada","email":"ada@example.org","message":"Hi"})", "application/json");
    ASSERT_EQ(enquiry->status, 202);

    auto page = dashboard({{"Authorization", "Bearer " + kToken}});
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Cache-Control"), "no-store");
    const std::string& html = page->body;
    EXPECT_THAT(html, HasSubstr("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"));
    EXPECT_THAT(html, HasSubstr("<svg"));
    EXPECT_THAT(html, HasSubstr("<td>Card_Torvin</td><td class=\"n\">3</td>"));
    EXPECT_THAT(html, HasSubstr("<td>Brochure_Quellon</td><td class=\"n\">1</td>"));
    EXPECT_LT(html.find("Card_Torvin</td>"), html.find("Brochure_Quellon</td>"));  // most found first
    // Event names come from outside and end up in HTML, so the one with a script tag must appear
    // escaped and never as a tag.
    EXPECT_THAT(html, HasSubstr("&lt;script&gt;"));
    EXPECT_THAT(html, Not(HasSubstr("<script>")));
    // The enquiry is still waiting because no mail server was started for the port in the
    // settings.
    EXPECT_THAT(html, HasSubstr("<td class=\"n\" id=\"waiting\">1</td>"));
}

// Each refusal must show the login form and no statistics. The last of the refused headers holds
// the right token as the cookie's value: a cookie has to be a signed session, not the token.
TEST_F(Statistics, TheDashboardNeedsItsTokenByHeaderOrByTheLoginForm) {
    postEvents(R"({"event":"Card_Torvin Loaded"})");
    for (const httplib::Headers& headers : std::vector<httplib::Headers>{
             {}, {{"Authorization", "Bearer wrong"}}, {{"Cookie", "velmora_stats=" + kToken}}}) {
        auto refused = dashboard(headers);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->status, 401);
        EXPECT_THAT(refused->body, Not(HasSubstr("Card_Torvin")));
        EXPECT_THAT(refused->body, HasSubstr("<form method=\"post\" action=\"/stats/login\">"));
        EXPECT_THAT(refused->body, HasSubstr("name=\"viewport\""));
    }

    EXPECT_EQ(client->Post("/stats/login", httplib::Params{{"token", "wrong"}})->status, 401);
    auto login = client->Post("/stats/login", httplib::Params{{"token", kToken}});
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 303);
    const std::string cookie = login->get_header_value("Set-Cookie");
    EXPECT_THAT(cookie, HasSubstr("HttpOnly"));
    // The cookie is kept by the browser, so the token itself must not be in it.
    EXPECT_THAT(cookie, Not(HasSubstr(kToken)));
    // This login came over plain HTTP, where a browser would not send a Secure cookie back.
    EXPECT_THAT(cookie, Not(HasSubstr("Secure")));
    // Only the part before the first semicolon is the name and value a browser returns; the rest
    // are attributes.
    auto shown = dashboard({{"Cookie", cookie.substr(0, cookie.find(';'))}});
    EXPECT_EQ(shown->status, 200);
    EXPECT_THAT(shown->body, HasSubstr("Card_Torvin"));
}

// A session lasts its hours: one that has ended, or whose end was changed, opens nothing;
// logging out ends it in the browser.
TEST_F(Statistics, ASessionEndsWhenItsTimeIsUpOrOnLogout) {
    const long long now = std::time(nullptr);
    EXPECT_EQ(dashboard({{"Cookie", sessionCookie(now + 600)}})->status, 200);
    // Signed with the right key, so only its end, one second ago, can be the reason for the
    // refusal.
    EXPECT_EQ(dashboard({{"Cookie", sessionCookie(now - 1)}})->status, 401);
    EXPECT_EQ(dashboard({{"Cookie", sessionCookie(now + 600, "another token")}})->status, 401);
    // Replaces the digits after the equals sign with a later time and keeps the old signature,
    // which no longer matches the text it signs.
    std::string stretched = sessionCookie(now + 600);
    stretched.replace(stretched.find('=') + 1, std::to_string(now + 600).size(), std::to_string(now + 999999));
    EXPECT_EQ(dashboard({{"Cookie", stretched}})->status, 401);

    auto login = client->Post("/stats/login", httplib::Params{{"token", kToken}});
    // 28800 seconds are eight hours.
    EXPECT_THAT(login->get_header_value("Set-Cookie"), HasSubstr("Max-Age=28800"));
    auto logout = client->Post("/stats/logout", {{"Cookie", sessionCookie(now + 600)}}, "", "text/plain");
    EXPECT_EQ(logout->status, 303);
    // Max-Age=0 with an empty value makes the browser drop the cookie; the path must match the one
    // it was set with, or the old cookie would stay.
    EXPECT_THAT(logout->get_header_value("Set-Cookie"), HasSubstr("velmora_stats=; Path=/stats"));
    EXPECT_THAT(logout->get_header_value("Set-Cookie"), HasSubstr("Max-Age=0"));
}

// Guessing trips a block that refuses even the right token, per address and for everyone;
// another site's page cannot log in at all.
TEST_F(Statistics, WrongCredentialsBlockEveryCredentialForAWhile) {
    const auto bearerFrom = [&](const std::string& address, const std::string& token) {
        return dashboard({{"X-Forwarded-For", address}, {"Authorization", "Bearer " + token}})->status;
    };
    // Ten wrong tokens are each answered with 401; after them even the right one gets 429, by
    // header and by login form alike. Another address is still let in.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(bearerFrom("198.51.100.1", "guess-" + std::to_string(i)), 401);
    EXPECT_EQ(bearerFrom("198.51.100.1", kToken), 429);
    EXPECT_EQ(
        client->Post("/stats/login", {{"X-Forwarded-For", "198.51.100.1"}}, httplib::Params{{"token", kToken}})->status,
        429);
    EXPECT_EQ(bearerFrom("198.51.100.2", kToken), 200);

    // One guess from each of 90 addresses keeps every one of them far below ten. With the ten
    // before that makes 100 failures, and now an address that has not been seen yet is refused
    // with the right token.
    for (int i = 0; i < 90; ++i) bearerFrom("203.0.113." + std::to_string(i), "guess");
    EXPECT_EQ(bearerFrom("198.51.100.3", kToken), 429);

    // The block for everyone is still in force here, yet the answer is 403 and not 429: the
    // foreign origin is what decides, even with the right token.
    auto foreign =
        client->Post("/stats/login", {{"Origin", "https://evil.example"}}, httplib::Params{{"token", kToken}});
    EXPECT_EQ(foreign->status, 403);
    EXPECT_FALSE(foreign->has_header("Set-Cookie"));
}

// Behind a TLS proxy the cookie must never travel in the clear.
TEST_F(Statistics, ALoginThatCameOverTlsGetsASecureCookie) {
    // The header stands for a proxy that took the request over TLS; the connection to the server
    // itself is plain HTTP.
    auto login = client->Post("/stats/login", {{"X-Forwarded-Proto", "https"}}, httplib::Params{{"token", kToken}});
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 303);
    EXPECT_THAT(login->get_header_value("Set-Cookie"), HasSubstr("; Secure"));
}

// A browser names the page's site in Origin, so a foreign one is refused. A request without the
// header is accepted, as a client that is not a browser sends none.
TEST_F(Statistics, OnlyThisServersPagesOrTheAppMayPostEvents) {
    const auto post = [&](const httplib::Headers& headers) {
        return client->Post("/api/stats", headers, R"({"event":"Card_Torvin Loaded"})", "application/json")->status;
    };
    EXPECT_EQ(post({{"Origin", "https://evil.example"}}), 403);
    EXPECT_EQ(post({{"Origin", server->origin()}}), 202);
    EXPECT_EQ(post({}), 202);
    // Two of the three posts were accepted, so a 2 shows that the refused one was not counted.
    EXPECT_THAT(dashboard({{"Authorization", "Bearer " + kToken}})->body, HasSubstr("<td class=\"n\">2</td>"));
}

// However many events come, the table grows by names and days: a day's names past the cap
// count together as "(other)".
TEST_F(Statistics, EventsAreCountedPerNameAndDayWithinTheCapOfNames) {
    start({"stats.names_per_day=3"});
    nlohmann::json events = nlohmann::json::array();
    // Taking the number modulo 5 gives 100 events for each of five names per batch, 400 after four
    // batches.
    for (int i = 0; i < 500; ++i) events.push_back("Card_" + std::to_string(i % 5) + " Loaded");
    for (int batch = 0; batch < 4; ++batch) ASSERT_EQ(postEvents(nlohmann::json{{"events", events}}.dump()), 202);
    // Three names fill the cap and the fourth row is "(other)", which takes Card_3 and Card_4
    // together: 400 + 400 = 800.
    EXPECT_EQ(storedRows(), 4);
    const std::string html = dashboard({{"Authorization", "Bearer " + kToken}})->body;
    for (const char* row : {"<td>Card_0</td><td class=\"n\">400</td>", "<td>Card_2</td><td class=\"n\">400</td>",
                            "<td>(other)</td><td class=\"n\">800</td>"}) {
        EXPECT_THAT(html, HasSubstr(row));
    }
    EXPECT_THAT(html, Not(HasSubstr("Card_4")));
}

// Many addresses together meet a limit of their own.
TEST_F(Statistics, AllClientsTogetherPostAtMostTheirBatchesAMinute) {
    start({"stats.all_batches_per_minute=3"});
    const auto postFrom = [&](const std::string& address) {
        return client
            ->Post("/api/stats", {{"X-Forwarded-For", address}}, R"({"event":"Card_Torvin Loaded"})",
                   "application/json")
            ->status;
    };
    // Each address posts once, so no limit per address is near; the fourth post is refused only
    // because the three before it used up the shared allowance.
    for (const char* address : {"198.51.100.1", "198.51.100.2", "198.51.100.3"}) EXPECT_EQ(postFrom(address), 202);
    EXPECT_EQ(postFrom("198.51.100.4"), 429);
}

// A file from before keeps its statistics, now as counts.
TEST_F(Statistics, EventsKeptOneByOneBeforeBecomeTheirDaysCounts) {
    // The server must be gone before its files are removed. The -wal and -shm files go too,
    // because SQLite would otherwise find a log that belongs to the deleted database. A file that
    // does not exist is no error here.
    server.reset();
    for (const char* ending : {"", "-wal", "-shm"}) std::filesystem::remove(database().string() + ending);
    sqlite3* db = nullptr;
    sqlite3_open(database().c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE stat_events (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, target TEXT NOT "
                 "NULL, day TEXT NOT NULL, received_at INTEGER NOT NULL);"
                 "INSERT INTO stat_events (name, target, day, received_at) VALUES"
                 " ('Card_Torvin Loaded', 'Card_Torvin', '2026-12-30', 0),"
                 " ('Card_Torvin Loaded', 'Card_Torvin', '2026-12-30', 0),"
                 " ('Card_Torvin Loaded', 'Card_Torvin', '2026-12-31', 0);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    start({});
    // Three events on two days become two rows, with counts 2 and 1, and the dashboard adds them
    // up to 3.
    EXPECT_EQ(storedRows(), 2);
    EXPECT_THAT(dashboard({{"Authorization", "Bearer " + kToken}})->body,
                HasSubstr("<td>Card_Torvin</td><td class=\"n\">3</td>"));
}

// What is past its keeping goes: sent enquiries (with the visitor's address) and old days.
TEST_F(Statistics, SentEnquiriesAndOldDaysAreForgottenAfterTheirKeeping) {
    ASSERT_EQ(postEvents(R"({"event":"Card_Torvin Loaded"})"), 202);
    // The first server has already created the tables, so rows can be put in while none is
    // running. Both enquiries are equally old, but only Ada's has a time of sending; Eve's must
    // stay however old it is.
    server.reset();
    sqlite3* db = nullptr;
    sqlite3_open(database().c_str(), &db);
    sqlite3_exec(db,
                 "INSERT INTO outbox (name, email, message, client, received_at, next_attempt_at, sent_at) VALUES"
                 " ('Ada', 'ada@example.org', 'old', '::1', 1000, 1000, 1000),"
                 " ('Eve', 'eve@example.org', 'waiting', '::1', 1000, 4000000000, NULL);"
                 "INSERT INTO stat_days (day, name, target, finds) VALUES ('2020-01-01', 'Old Loaded', 'Old', 7);",
                 nullptr, nullptr, nullptr);
    sqlite3_close(db);
    start({"outbox.keep_sent_days=30", "stats.keep_days=30"});
    // The clearing happens at some point after the start, so this looks every 50 ms for at most 10
    // seconds.
    for (int i = 0; i < 200 && storedRows() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(storedRows(), 1);          // today's
    EXPECT_EQ(storedRows("outbox"), 1);  // the one still waiting
}

// A copy taken while the server runs holds what the write-ahead log still keeps apart.
TEST_F(Statistics, ABackupWhileRunningHoldsEveryCommit) {
    ASSERT_EQ(postEvents(R"({"events":["Card_Torvin Loaded","Brochure_Quellon Loaded"]})"), 202);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(
            client
                ->Post("/api/enquiry", R"({"name":"Ada","email":"ada@example.org","message":"Hi"})", "application/json")
                ->status,
            202);
    }
    // The backup is a second process, given the same database while the fixture's server still has
    // it open. Copying just the main file could miss commits that are still in the write-ahead
    // log.
    const auto copy = state.path() / "copy.sqlite";
    const std::string command = std::string(VELMORA_BINARY_DIR "/src/server/velmora-server --data " VELMORA_SOURCE_DIR
                                                               " --set database.url=sqlite:") +
                                database().string() + " backup " + copy.string() + " 2>/dev/null";
    // Zero means that the command ran and ended with success.
    ASSERT_EQ(std::system(command.c_str()), 0);
    // Three enquiries are three rows, while the two events are two names on one day and so two
    // rows.
    EXPECT_EQ(rowsIn(copy, "outbox"), 3);
    EXPECT_EQ(rowsIn(copy, "stat_days"), 2);
}

// One bad entry must refuse the whole batch, so at the end nothing may be stored, not even the
// valid "fine" sent beside a broken name.
TEST_F(Statistics, MalformedBatchesAreRefusedWhole) {
    const std::string tooMany = [] {
        nlohmann::json events = nlohmann::json::array();
        // 501 events are one more than the 500 a batch may hold, the size the test of the name cap
        // posts with success.
        for (int i = 0; i < 501; ++i) events.push_back("Card_Torvin Loaded");
        return nlohmann::json{{"events", events}}.dump();
    }();
    // The \n stands in a raw string, so it reaches the server as a JSON escape and becomes a line
    // break only when parsed. The name of 201 characters is refused for its length.
    const std::pair<std::string, int> cases[] = {
        {"not json", 400},
        {R"({"name":"Card_Torvin Loaded"})", 400},
        {R"({"events":"Card_Torvin Loaded"})", 400},
        {R"({"events":[]})", 400},
        {R"({"events":["fine","line\nbreak"]})", 400},
        {R"({"event":")" + std::string(201, 'x') + "\"}", 400},
        {tooMany, 400},
    };
    for (const auto& [body, status] : cases) EXPECT_EQ(postEvents(body), status) << body.substr(0, 60);
    auto page = dashboard({{"Authorization", "Bearer " + kToken}});
    EXPECT_THAT(page->body, HasSubstr("No target has been found yet."));
}
