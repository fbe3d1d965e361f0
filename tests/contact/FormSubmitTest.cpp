#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "contact/ContactComponents.h"
#include "contact/FormSubmit.h"
#include "contact/enquiry/Enquiry.h"
#include "fixtures/smtp/SmtpServer.h"
#include "platform/core/Engine.h"
#include "platform/core/SceneLoader.h"
#include "platform/core/SceneManager.h"
#include "platform/mail/RecordingMailer.h"
#include "platform/ui/UiComponents.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

const std::string kSender = "no-reply@velmora-design.example";
const std::string kMailbox = "enquiries@velmora-design.example";
const std::string kPassword = "correct horse battery";
const std::string kThanks = "<color=#008000ff>Thanks for the message!</color>";
const std::string kSending = "<color=#1f3a5fff>Sending your message\xE2\x80\xA6</color>";
const std::string kNotSent = "<color=#ff0000ff>Sorry, the message could not be sent. Please try again.</color>";

// The contact form as the menu scene holds it: the fragment file under the panel path the
// menu gives it, with the app's [mail] settings, and whatever mail backend a test hands in.
struct Form {
    TempDir dir{"velmora-form"};
    Engine engine;
    ComponentRegistry registry;
    Assets assets{VELMORA_SOURCE_DIR, [](const std::string&) { return Pixels{1, 1, {0, 0, 0, 255}}; }};
    SettingsSchema schema;
    Settings settings;
    std::vector<std::string> log;
    FormSubmit* form = nullptr;

    explicit Form(Mailer& mailer, int port = 587, const std::string& caFile = "", int timeoutSeconds = 10) {
        registerUiComponents(registry);
        registerContactComponents(registry);
        declareMailSettings(schema);
        const auto file = dir.path() / "settings.toml";
        std::ofstream(file)
            << "[mail]\nserver = \"localhost\"\nport = " << port << "\nsender = \"" << kSender
            << "\"\nenquiry_mailbox = \"" << kMailbox
            << "\"\npassword_env = \"VELMORA_TEST_MAIL_PASSWORD\"\nallow_readable_password_file = false\n"
            << "timeout_seconds = " << timeoutSeconds << "\ntrace = true\n"
            << (caFile.empty() ? "" : "ca_file = \"" + caFile + "\"\n");
        settings = Settings::load(schema, file.string(), {}, VELMORA_SOURCE_DIR);
        engine.services().provide<Settings>(settings);
        engine.services().provide<Mailer>(mailer);
        engine.log().addSink([this](std::string_view line) { log.emplace_back(line); });
        const std::string menu = R"({"scene": "Menu", "objects": [{"name": "Canvas", "components": [{"type": "Canvas"}],
            "children": [{"name": "Panels", "children": [{"name": "ContactUs", "children": [
                {"include": "menu/contact.json"}]}]}]}]})";
        Scene& scene = engine.scenes().install(
            loadSceneText(engine, SceneSources{registry, assets, &settings}, menu, "scenes/Menu.json"));
        SceneObject& panel = need(scene.find("Canvas/Panels/ContactUs/ContactForm"), "the contact form panel");
        panel.setActive(true);
        engine.step(1.0 / 60);
        form = panel.get<FormSubmit>();
    }

    void type(const std::string& name, const std::string& email, const std::string& message) {
        form->NameInput->text = name;
        form->EmailInput->text = email;
        form->MessageInput->text = message;
    }
    bool pressSend() { return form->buttonSend->press(); }
    // Frames on the fixed clock, each a millisecond apart in real time, while the status
    // line reads `status`, for at most `limit`; how many ran.
    int framesWhileStatusIs(const std::string& status, std::chrono::seconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        int frames = 0;
        while (this->status() == status && std::chrono::steady_clock::now() < end) {
            engine.step(1.0 / 60);
            ++frames;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return frames;
    }
    [[nodiscard]] const std::string& status() const { return form->InfoMessage->text; }
};

struct Row {
    const char* email;
    const char* name;
    const char* message;
    const char* status;
    const char* body;     // the mail's body when one is sent, else nullptr
    const char* missing;  // the fields outlined as missing: N name, E address, M message
};

}  // namespace

// Every combination of the three fields. Blanks count as filled; an address is valid with
// an "@" and a "." anywhere; only the first two kinds of row send; the fields the status
// line names are outlined.
TEST(ContactForm, StatusLineAndMailForEveryCombinationOfFields) {
    const Row rows[] = {
        {"ada@velmora.example", "Ada & <Co>", "It's \"urgent\"", kThanks.c_str(),
         "Name: Ada &amp; &lt;Co&gt;<br />Email: ada@velmora.example<br />Message: It&#39;s &quot;urgent&quot;", ""},
        {".@", " ", "", kThanks.c_str(), "Name:  <br />Email: .@<br />Message: ", ""},
        {"a.b@c", "", " ", "<color=#ff0000ff>Name is missing!</color>", nullptr, "N"},
        {"x@y.z", "", "", "<color=#ff0000ff>Name is Missing! Message is missing!</color>", nullptr, "NM"},
        {"ada@example", "Ada", "Hi", "<color=#ff0000ff>Valid Email is missing!</color>", nullptr, "E"},
        {"ada.example", "Ada", "", "<color=#ff0000ff>Valid Email is missing!</color>", nullptr, "E"},
        {" ", "", "Hi", "<color=#ff0000ff>Valid Email is missing! Name is Missing!</color>", nullptr, "NE"},
        {"@", "", "", "<color=#ff0000ff>Valid Email is missing! Name is Missing! Message is missing!</color>", nullptr,
         "NEM"},
        {"", "Ada", "Hi", "<color=#ff0000ff>Valid Email is missing!</color>", nullptr, "E"},
        {"", "Ada", "", "<color=#ff0000ff>Email is missing! Message is missing!</color>", nullptr, "EM"},
        {"", "", "Hi", "<color=#ff0000ff>Email is missing! Name is Missing!</color>", nullptr, "NE"},
        {"", "", "", "<color=#ff0000ff>Email is missing! Name is Missing! Message is missing!</color>", nullptr, "NEM"},
        // Line breaks typed in the message stay line breaks in the mail, after escaping.
        {"ada@velmora.example", "Ada", "Hello,\n<b>two</b> lines\r\n\nand a gap", kThanks.c_str(),
         "Name: Ada<br />Email: ada@velmora.example<br />Message: Hello,<br />&lt;b&gt;two&lt;/b&gt; lines<br /><br "
         "/>and "
         "a gap",
         ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("email=\"") + row.email + "\" name=\"" + row.name + "\" message=\"" + row.message +
                     "\"");
        RecordingMailer mailer;
        Form f(mailer);
        f.type(row.name, row.email, row.message);

        ASSERT_TRUE(f.pressSend());

        EXPECT_EQ(f.status(), row.status);
        EXPECT_EQ(f.form->NameInput->text, row.name);
        EXPECT_EQ(f.form->EmailInput->text, row.email);
        EXPECT_EQ(f.form->MessageInput->text, row.message);
        const std::string missing = row.missing;
        EXPECT_EQ(f.form->NameInput->missing, missing.find('N') != std::string::npos);
        EXPECT_EQ(f.form->EmailInput->missing, missing.find('E') != std::string::npos);
        EXPECT_EQ(f.form->MessageInput->missing, missing.find('M') != std::string::npos);
        if (row.body == nullptr) {
            EXPECT_THAT(mailer.sent, IsEmpty());
            EXPECT_TRUE(f.form->buttonSend->interactable);
            EXPECT_THAT(f.log, IsEmpty());
            continue;
        }
        ASSERT_EQ(mailer.sent.size(), 1u);
        EXPECT_EQ(mailer.sent[0].from, kSender);
        EXPECT_EQ(mailer.sent[0].to, kMailbox);
        EXPECT_EQ(mailer.sent[0].subject, "BUSINESS ENQUIRY (via Velmora Design app)");
        EXPECT_EQ(mailer.sent[0].htmlBody, row.body);
        EXPECT_THAT(f.log, ElementsAre("success"));
        // One enquiry per load: the button takes no second press.
        EXPECT_FALSE(f.form->buttonSend->interactable);
        EXPECT_FALSE(f.pressSend());
        EXPECT_EQ(mailer.sent.size(), 1u);
        EXPECT_EQ(f.status(), kThanks);
    }
}

// The form lets through anything with an "@" and a "."; only a bare address may become
// the mail's Reply-To, so an answer cannot be steered to a second or hidden recipient.
TEST(ContactForm, TheMailRepliesToTheVisitorOnlyAtABareAddress) {
    const std::pair<const char*, bool> cases[] = {
        {"ada@example.org", true},
        {"ada.lovelace+velmora@mail.example.co.uk", true},
        {"ada@example.org, eve@example.net", false},
        {"Ada <ada@example.org>", false},
        {"ada lovelace@example.org", false},
        {"ada@@example.org", false},
        {"@example.org", false},
        {"ada@example.", false},
        {"ada@.example.org", false},
        {"ada@example..org", false},
        {"ada.example@org", false},
        {"\"ada\"@example.org", false},
    };
    for (const auto& [email, replies] : cases) {
        const MailMessage mail = enquiryMail({"Ada", email, "Hi"}, kSender, kMailbox);
        EXPECT_EQ(mail.replyTo, replies ? email : "") << email;
        EXPECT_EQ(mail.from, kSender);
    }
}

TEST(ContactForm, FailedSendLogsOneErrorSaysSoAndLetsTheVisitorTryAgain) {
    RecordingMailer mailer;
    mailer.failure = "the mail server is not reachable";
    Form f(mailer);
    f.type("Ada", "ada@velmora.example", "Hello");

    f.pressSend();

    EXPECT_THAT(f.log, ElementsAre("FormSubmit.SubmitDetails failed: the mail server is not reachable"));
    EXPECT_EQ(f.status(), kNotSent);
    EXPECT_TRUE(f.form->buttonSend->interactable);

    mailer.failure.reset();
    ASSERT_TRUE(f.pressSend());
    EXPECT_EQ(mailer.sent.size(), 1u);
    EXPECT_EQ(f.status(), kThanks);
    EXPECT_FALSE(f.form->buttonSend->interactable);
}

// Sent again unchanged after a failure, the enquiry keeps its key, so that a relay that
// did store the first try stores it once; changed, it is another enquiry.
TEST(ContactForm, SendingAgainKeepsTheEnquirysKeyUntilItsTextChanges) {
    RecordingMailer mailer;
    mailer.failure = "the mail server is not reachable";
    Form f(mailer);
    f.type("Ada", "ada@velmora.example", "Hello");
    f.pressSend();
    f.pressSend();
    f.type("Ada", "ada@velmora.example", "Hello again");
    mailer.failure.reset();
    f.pressSend();
    ASSERT_EQ(mailer.refused.size(), 2u);
    ASSERT_EQ(mailer.sent.size(), 1u);
    EXPECT_THAT(mailer.refused[0].idempotencyKey, ::testing::MatchesRegex("[0-9a-f]{32}"));
    EXPECT_EQ(mailer.refused[1].idempotencyKey, mailer.refused[0].idempotencyKey);
    EXPECT_NE(mailer.sent[0].idempotencyKey, mailer.refused[0].idempotencyKey);
}

// While the mail is on its way the status line says so and the button takes no presses;
// a form hidden meanwhile takes the outcome up when it is shown again.
TEST(ContactForm, WhileTheMailIsOnItsWayTheStatusSaysSoAndTheOutcomeFollows) {
    RecordingMailer mailer;
    mailer.hold = true;
    Form f(mailer);
    f.type("Ada", "ada@velmora.example", "Hello");

    ASSERT_TRUE(f.pressSend());
    EXPECT_EQ(f.status(), kSending);
    EXPECT_FALSE(f.form->buttonSend->interactable);
    EXPECT_FALSE(f.pressSend());
    f.engine.step(1.0 / 60);
    EXPECT_EQ(f.status(), kSending);

    SceneObject& panel = f.form->object();
    panel.setActive(false);
    mailer.finishHeld();
    f.engine.step(1.0 / 60);
    panel.setActive(true);
    f.engine.step(1.0 / 60);
    EXPECT_EQ(f.status(), kThanks);
    EXPECT_THAT(f.log, ElementsAre("success"));
    EXPECT_FALSE(f.form->buttonSend->interactable);
    EXPECT_EQ(mailer.sent.size(), 1u);
}

namespace {

// Types into the form and presses send against a real server on `port`, the mail client
// made from the form's settings as the app makes it.
void sendThroughRealServer(int port) {
    const Certificates& certs = Certificates::get();
    SmtpServer::Options serverOptions;
    serverOptions.certificate = certs.good;
    serverOptions.user = kSender;
    serverOptions.password = kPassword;
    serverOptions.port = port;
    SmtpServer server(serverOptions);
    setenv("VELMORA_TEST_MAIL_PASSWORD", kPassword.c_str(), 1);

    RecordingMailer placeholder;
    Form f(placeholder, server.port(), certs.trustedCa);
    SmtpMailer mailer(smtpOptionsFrom(f.settings, [&f](std::string_view line) { f.engine.log().write(line); }));
    f.engine.services().provide<Mailer>(mailer);
    f.engine.addFrameService(Engine::Phase::Async, [&mailer] { mailer.poll(); });
    f.type("Zo\xc3\xab <Lee>", "zoe@example.org", "A lone dot follows\n.\nand the end");

    f.pressSend();
    f.framesWhileStatusIs(kSending, std::chrono::seconds(20));
    EXPECT_EQ(f.status(), kThanks);

    const auto messages = server.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["headers"]["Subject"], "BUSINESS ENQUIRY (via Velmora Design app)");
    EXPECT_EQ(messages[0]["rcpt_tos"], nlohmann::json::array({kMailbox}));
    EXPECT_EQ(messages[0]["headers"]["Reply-To"], "zoe@example.org");
    EXPECT_EQ(messages[0]["body"],
              "Name: Zo\xc3\xab &lt;Lee&gt;<br />Email: zoe@example.org<br />Message: A lone dot follows<br />.<br "
              "/>and the end");
    EXPECT_EQ(f.log.back(), "success");
    EXPECT_THAT(f.log, ::testing::Contains("> AUTH PLAIN [redacted]"));
    for (const std::string& line : f.log) EXPECT_THAT(line, Not(HasSubstr(kPassword)));
}

}  // namespace

TEST(ContactFormOverSmtp, DeliversTheEnquiry) { sendThroughRealServer(0); }

// A server that takes the connection and never answers: the frames go on throughout, the
// status line says the mail is on its way, then, after the timeout, that it was not sent.
TEST(ContactFormOverSmtp, ASilentServerNeverHoldsUpTheFrames) {
    SmtpServer::Options silent;
    silent.mode = "silent";
    silent.certificate = Certificates::get().good;
    SmtpServer server(silent);
    setenv("VELMORA_TEST_MAIL_PASSWORD", kPassword.c_str(), 1);
    RecordingMailer placeholder;
    Form f(placeholder, server.port(), Certificates::get().trustedCa, 1);
    SmtpMailer mailer(smtpOptionsFrom(f.settings, {}));
    f.engine.services().provide<Mailer>(mailer);
    f.engine.addFrameService(Engine::Phase::Async, [&mailer] { mailer.poll(); });
    f.type("Ada", "ada@velmora.example", "Hello");

    f.pressSend();
    EXPECT_EQ(f.status(), kSending);
    const int frames = f.framesWhileStatusIs(kSending, std::chrono::seconds(20));

    // A second of frames a millisecond apart: hundreds on any machine; a blocked loop, one.
    EXPECT_GT(frames, 50);
    EXPECT_EQ(f.status(), kNotSent);
    EXPECT_TRUE(f.form->buttonSend->interactable);
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_THAT(f.log[0], HasSubstr("FormSubmit.SubmitDetails failed: sending the mail to " + kMailbox));
    EXPECT_THAT(f.log[0], HasSubstr("(curl error 28)"));
}

// The real port needs no privileges inside a user and network namespace of its own: the
// test runs itself again in one, with the server beside it.
TEST(ContactFormOverSmtp, DeliversOnThePort587InAnIsolatedNetwork) {
    if (std::getenv("VELMORA_IN_NETWORK_NAMESPACE") != nullptr) {
        sendThroughRealServer(587);
        return;
    }
    if (std::system("unshare -rn true >/dev/null 2>&1") != 0) GTEST_SKIP() << "unshare -rn is not permitted here";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string command =
        "VELMORA_IN_NETWORK_NAMESPACE=1 unshare -rn sh -c 'ip link set lo up && exec \"$0\" "
        "--gtest_filter=ContactFormOverSmtp.DeliversOnThePort587InAnIsolatedNetwork' '" +
        self + "' 2>&1";
    std::FILE* child = popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
    EXPECT_EQ(pclose(child), 0) << output;
    EXPECT_THAT(output, HasSubstr("[  PASSED  ] 1 test")) << output;
}
