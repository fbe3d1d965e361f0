// The relay client against a real HTTP server on 127.0.0.1 that answers as a hostile relay
// might: its answer is outside input like any other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "fixtures/ServingThread.h"
#include "platform/mail/RelayMailer.h"

using namespace velmora;
using ::testing::HasSubstr;

namespace {

MailMessage enquiry() {
    MailMessage message;
    message.formFields = {{"name", "Ada"}, {"email", "ada@example.org"}, {"message", "Hello"}};
    return message;
}

// Runs one send through a client of its own and returns the failure text. Nothing moves unless
// poll() is called, so the loop both drives the send and waits for it; the client lives until the
// text has been copied out.
std::string failureOf(const std::string& url) {
    RelayMailer relay({url, 10});
    const MailSendingHandle sending = relay.send(enquiry());
    while (!sending->isDone()) {
        relay.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return sending->failure();
}

}  // namespace

TEST(RelayMailer, KeepsABoundedAnswerAndACutReason) {
    httplib::Server server;
    // 1 MiB a write, sixteen times the 64 KB the client is expected to stop at. The handler holds
    // it by reference, so it is declared ahead of the serving thread and outlives it.
    const std::string endless(1 << 20, 'x');
    server.Post("/endless", [&endless](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        // A body without end, were the client to keep reading it.
        response.set_chunked_content_provider("text/plain", [&endless](std::size_t, httplib::DataSink& sink) {
            // The sink is not told the body is done, so this provider is called again until a
            // write fails because the client has hung up.
            return sink.write(endless.data(), endless.size());
        });
    });
    server.Post("/chatty", [](const httplib::Request&, httplib::Response& response) {
        response.status = 400;
        std::string lines;
        // 2000 lines of 31 bytes, each newline escaped to two in JSON, make about 64,000 bytes:
        // under 65,536, so the body is read whole and it is the reason that gets cut.
        for (int i = 0; i < 2000; ++i) lines += "a line of the relay's choosing\n";
        response.set_content(nlohmann::json{{"error", lines}}.dump(), "application/json");
    });
    server.Post("/silent", [](const httplib::Request&, httplib::Response& response) { response.status = 503; });
    const velmora::testing::ServingThread serving(server);

    EXPECT_THAT(failureOf(serving.url("/endless")), HasSubstr("answered with more than 64 KB"));
    const std::string chatty = failureOf(serving.url("/chatty"));
    EXPECT_THAT(chatty, HasSubstr("(HTTP 400): a line of the relay's choosing\na line"));
    // The 200 spare bytes cover the words around the reason, such as the status.
    EXPECT_LT(chatty.size(), kMostRelayReasonBytes + 200);
    EXPECT_THAT(failureOf(serving.url("/silent")), HasSubstr("(HTTP 503): no reason given"));
}

TEST(RelayMailer, CutsAReasonOnAWholeCharacter) {
    // The two-byte é starts on the last byte allowed. A cut by bytes alone would leave half of it,
    // so the whole character goes and the dots follow the last 'a'.
    const std::string reason = std::string(kMostRelayReasonBytes - 1, 'a') + "\xC3\xA9" + "tail";
    EXPECT_EQ(relayRefusalReason(nlohmann::json{{"error", reason}}.dump()),
              std::string(kMostRelayReasonBytes - 1, 'a') + "...");
    EXPECT_EQ(relayRefusalReason(R"({"error": 3})"), "no reason given");
    EXPECT_EQ(relayRefusalReason("not json"), "no reason given");
}
