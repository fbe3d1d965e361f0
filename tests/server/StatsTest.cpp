#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fixtures/ServerProcess.h"

using namespace velmora::testing;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string kToken = "dashboard-token-7f3a";

struct Statistics : ::testing::Test {
    TempDir state{"velmora-stats"};
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<httplib::Client> client;

    void SetUp() override {
        server = std::make_unique<ServerProcess>(
            std::vector<std::string>{"database.url=sqlite:" + (state.path() / "stats.sqlite").string(),
                                     "server.access_log=", "mail.server=localhost",
                                     "mail.port=" + std::to_string(freePort()),
                                     "stats.token_env=VELMORA_TEST_STATS_TOKEN", "outbox.retry_first_seconds=60",
                                     "server.trusted_proxies=127.0.0.1"},
            std::vector<std::string>{"VELMORA_TEST_STATS_TOKEN=" + kToken});
        client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    }
    int postEvents(const std::string& body) {
        auto result = client->Post("/api/stats", body, "application/json");
        return result ? result->status : -1;
    }
    httplib::Result dashboard(const httplib::Headers& headers = {}) { return client->Get("/stats", headers); }
};

}  // namespace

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
    EXPECT_THAT(html, HasSubstr("&lt;script&gt;"));
    EXPECT_THAT(html, Not(HasSubstr("<script>")));
    EXPECT_THAT(html, HasSubstr("<td class=\"n\" id=\"waiting\">1</td>"));
}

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
    EXPECT_THAT(cookie, Not(HasSubstr(kToken)));
    EXPECT_THAT(cookie, Not(HasSubstr("Secure")));
    auto shown = dashboard({{"Cookie", cookie.substr(0, cookie.find(';'))}});
    EXPECT_EQ(shown->status, 200);
    EXPECT_THAT(shown->body, HasSubstr("Card_Torvin"));
}

// Behind a TLS proxy the cookie must never travel in the clear.
TEST_F(Statistics, ALoginThatCameOverTlsGetsASecureCookie) {
    auto login = client->Post("/stats/login", {{"X-Forwarded-Proto", "https"}}, httplib::Params{{"token", kToken}});
    ASSERT_TRUE(login);
    EXPECT_EQ(login->status, 303);
    EXPECT_THAT(login->get_header_value("Set-Cookie"), HasSubstr("; Secure"));
}

TEST_F(Statistics, OnlyThisServersPagesOrTheAppMayPostEvents) {
    const auto post = [&](const httplib::Headers& headers) {
        return client->Post("/api/stats", headers, R"({"event":"Card_Torvin Loaded"})", "application/json")->status;
    };
    EXPECT_EQ(post({{"Origin", "https://evil.example"}}), 403);
    EXPECT_EQ(post({{"Origin", server->origin()}}), 202);
    EXPECT_EQ(post({}), 202);
    EXPECT_THAT(dashboard({{"Authorization", "Bearer " + kToken}})->body, HasSubstr("<td class=\"n\">2</td>"));
}

TEST_F(Statistics, MalformedBatchesAreRefusedWhole) {
    const std::string tooMany = [] {
        nlohmann::json events = nlohmann::json::array();
        for (int i = 0; i < 501; ++i) events.push_back("Card_Torvin Loaded");
        return nlohmann::json{{"events", events}}.dump();
    }();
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
