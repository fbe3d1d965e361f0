#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures/ContactFormScene.h"
#include "fixtures/HeadlessApp.h"
#include "fixtures/ServerProcess.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

// Handed to the server through an environment variable that mail.password_env names, and searched
// for later in the app's output, where it must not appear.
const std::string kPassword = "relay-mode-Secret";

// The app's menu with the contact form open, run headless with mail.mode = relay against
// a real velmora-server, which mails the enquiry to a real SMTP server.
struct RelayMode : ::testing::Test {
    TempDir data{"velmora-relay-mode"};

    void SetUp() override { writeContactFormScene(data.path()); }
    std::unique_ptr<HeadlessApp> app(const std::string& relayUrl) {
        return std::make_unique<HeadlessApp>(
            data.path().string(), RunOptions{},
            std::vector<std::string>{"mail.mode=relay", "mail.relay_url=" + relayUrl, "mail.timeout_seconds=5"});
    }
};

const char* const kSend = R"(load Menu
type @FormSubmit.NameInput Ada Lovelace
type @FormSubmit.EmailInput ada@example.org
type @FormSubmit.MessageInput Hello from the app
press @FormSubmit.buttonSend
)";
// Each get prints a "value: ..." line: first the status text, then true or false for whether the
// button can be pressed.
const char* const kShow = R"(get @FormSubmit.InfoMessage text
get @FormSubmit.buttonSend interactable
)";

// The runner's clock is fixed and the post takes real time: frames a few milliseconds
// apart until the form has its outcome, then its status line and button.
void sendAndShow(HeadlessApp& form) {
    ASSERT_EQ(form.run(kSend), 0) << form.transcript();
    const auto outcome = [&form] {
        for (const std::string& line : form.lines()) {
            if (line == "log: success" || line.find("FormSubmit.SubmitDetails failed") != std::string::npos)
                return true;
        }
        return false;
    };
    for (int i = 0; i < 2000 && !outcome(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        form.run("frames 1");
    }
    ASSERT_EQ(form.run(kShow), 0) << form.transcript();
}

}  // namespace

TEST_F(RelayMode, TheFormPostsToTheServerWhichMailsTheEnquiry) {
    SmtpServer::Options mailOptions;
    mailOptions.certificate = Certificates::get().good;
    mailOptions.user = "no-reply@velmora-design.example";
    mailOptions.password = kPassword;
    SmtpServer mail(mailOptions);
    ServerProcess server({"database.url=sqlite:" + (data.path() / "outbox.sqlite").string(),
                          "server.access_log=", "mail.server=localhost", "mail.port=" + std::to_string(mail.port()),
                          "mail.ca_file=" + Certificates::get().trustedCa, "mail.password_env=VELMORA_MODE_PASSWORD"},
                         {"VELMORA_MODE_PASSWORD=" + kPassword});

    auto form = app(server.origin() + "/api/enquiry");
    sendAndShow(*form);
    const auto& lines = form->lines();
    EXPECT_THAT(lines, Contains("log: success")) << form->transcript();
    EXPECT_THAT(lines, Contains("value: <color=#008000ff>Thanks for the message!</color>"));
    EXPECT_THAT(lines, Contains("value: false"));
    for (const std::string& line : lines) EXPECT_THAT(line, ::testing::Not(HasSubstr(kPassword)));

    for (int i = 0; i < 400 && mail.messages().empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto messages = mail.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["body"], "Name: Ada Lovelace<br />Email: ada@example.org<br />Message: Hello from the app");
    // The form's key came along: the Message-ID is made from it.
    EXPECT_THAT(messages[0]["headers"]["Message-ID"].get<std::string>(),
                ::testing::MatchesRegex("<enquiry-[0-9a-f]{32}@velmora-design.example>"));
}

// The server refuses or cannot be reached: the form says so, as for a failed mail, and the
// visitor may send again.
TEST_F(RelayMode, ARefusedOrUnreachableRelayLetsTheVisitorTryAgain) {
    ServerProcess server({"database.url=sqlite:" + (data.path() / "outbox.sqlite").string(),
                          "server.access_log=", "mail.port=" + std::to_string(freePort()), "enquiry.rate_limit=1"});
    const std::pair<std::string, const char*> relays[] = {
        {server.origin() + "/api/enquiry", "did not take the enquiry (HTTP 429)"},
        {"http://127.0.0.1:" + std::to_string(freePort()) + "/api/enquiry", "(curl error 7)"},
    };
    auto first = app(relays[0].first);
    sendAndShow(*first);  // uses up the address's one enquiry
    for (const auto& [url, reason] : relays) {
        auto form = app(url);
        sendAndShow(*form);
        EXPECT_THAT(form->lines(),
                    Contains("value: <color=#ff0000ff>Sorry, the message could not be sent. Please try again.</color>"))
            << form->transcript();
        EXPECT_THAT(form->lines(), Contains("value: true"));
        EXPECT_THAT(form->transcript(), HasSubstr(reason));
        EXPECT_THAT(form->lines(), ::testing::Not(Contains("log: success")));
    }
}
