/*
 * Sends mail over SMTP to a local test server and checks both what arrives and what the client
 * says about it. The fixture builds matching client and server options around one sender and
 * password, and collects the client's trace lines. sendAndWait turns the polled outcome into a
 * plain return or an Error, so a test reads like a blocking call. One parameterised suite covers
 * delivery under two login methods, another covers peers that must make the send fail, and a last
 * test covers refused addresses. The trace is searched for the password in the first two and must
 * stay empty in the last.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <chrono>
#include <thread>

#include "fixtures/smtp/SmtpServer.h"
#include "platform/core/Error.h"
#include "platform/mail/SmtpMailer.h"

using namespace velmora;
using namespace velmora::testing;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Serves as the envelope sender, the From header and the login name; its domain is also expected
// in the Message-ID.
const std::string kSender = "no-reply@velmora-design.example";
const std::string kPassword = "Tr0ub4dor&3-enquiry";
const std::string kMailbox = "enquiries@velmora-design.example";

std::string base64(const std::string& bytes) {
    // Four characters for every three bytes begun, plus one for the NUL that EVP_EncodeBlock
    // appends. Five bytes need 4 * 2 + 1 = 9; the call returns 8, and the resize drops the NUL.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The password as it could leak: plain, base64 alone (LOGIN), and the PLAIN login blob.
std::vector<std::string> secretForms() {
    // The blob needs its own entry because base64 works in groups of three bytes: the same
    // password encodes differently behind a prefix. Adding '\0' as a char keeps the NUL, where a
    // "\0" literal would add nothing.
    return {kPassword, base64(kPassword), base64(std::string(1, '\0') + kSender + '\0' + kPassword)};
}

// Sends and polls as the frame loop would, until the outcome is handed back; a failed send
// becomes an Error saying why.
void sendAndWait(SmtpMailer&& mailer, const MailMessage& message) {
    // The mailer is usually a temporary in the caller's expression, which keeps it alive until
    // this function returns and so through every poll.
    const MailSendingHandle sending = mailer.send(message);
    while (!sending->isDone()) {
        mailer.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!sending->succeeded()) throw Error(sending->failure());
}

struct Mail : ::testing::Test {
    const Certificates& certs = Certificates::get();
    std::vector<std::string> trace;

    SmtpOptions optionsFor(int port) {
        SmtpOptions o;
        o.host = "localhost";
        o.port = port;
        o.sender = kSender;
        o.password = kPassword;
        // Trusts the test authority, so a server certificate is accepted or refused on its own
        // merits.
        o.caFile = certs.trustedCa;
        o.timeoutSeconds = 10;
        // The line is copied, as a view need not outlive the callback. The callback holds the
        // fixture, so the mailer must not outlive the test.
        o.trace = [this](std::string_view line) { trace.emplace_back(line); };
        return o;
    }
    static MailMessage enquiry(std::string body) {
        return {kSender, kMailbox, "BUSINESS ENQUIRY (via Velmora Design app)", std::move(body)};
    }
    SmtpServer::Options serverWith(const std::string& certificate, const std::string& mechanism = "") const {
        SmtpServer::Options s;
        s.certificate = certificate;
        s.user = kSender;
        s.password = kPassword;
        s.mechanism = mechanism;
        return s;
    }
    void expectNoSecretIn(const std::string& text) const {
        for (const std::string& secret : secretForms()) EXPECT_THAT(text, Not(HasSubstr(secret)));
    }
    void expectNoSecretInTrace() const {
        for (const std::string& line : trace) expectNoSecretIn(line);
    }
    // A line that is absent yields trace.size(), one past the last index; comparisons of two
    // indexes have to allow for that.
    std::size_t traceIndex(const std::string& line) const {
        return static_cast<std::size_t>(std::find(trace.begin(), trace.end(), line) - trace.begin());
    }
};

struct Delivery : Mail, ::testing::WithParamInterface<const char*> {};

}  // namespace

// Both login methods the server may offer; LOGIN sends the password on a line of its own.
TEST_P(Delivery, ServerTakesTheMessageAsComposedAfterStarttlsAndLogin) {
    const std::string mechanism = GetParam();
    SmtpServer server(serverWith(certs.good, mechanism));
    // Text that would suffer if sent as it stands: characters of two and three bytes, a run of
    // 3000 without a break, and a lone dot, which ends the message in SMTP.
    const std::string body = "Name: Zo\xc3\xab<br />Email: zoe@example.org<br />Message: " + std::string(3000, 'x') +
                             "\n.\nline after a lone dot \xe2\x82\xac";

    sendAndWait(SmtpMailer(optionsFor(server.port())), enquiry(body));

    const auto messages = server.messages();
    // Stops the test here if nothing arrived, since the next line takes the first message.
    ASSERT_EQ(messages.size(), 1u);
    const auto& m = messages[0];
    EXPECT_EQ(m["mail_from"], kSender);
    EXPECT_EQ(m["rcpt_tos"], nlohmann::json::array({kMailbox}));
    EXPECT_EQ(m["headers"]["From"], kSender);
    EXPECT_EQ(m["headers"]["To"], kMailbox);
    EXPECT_EQ(m["headers"]["Subject"], "BUSINESS ENQUIRY (via Velmora Design app)");
    EXPECT_EQ(m["headers"]["MIME-Version"], "1.0");
    EXPECT_TRUE(m["headers"].contains("Date"));
    EXPECT_THAT(m["headers"]["Message-ID"].get<std::string>(), HasSubstr("@velmora-design.example>"));
    // The server reports the body decoded, so this compares content, while the raw text below
    // shows the encoding used on the way.
    EXPECT_EQ(m["body"], body);
    const std::string raw = m["raw"];
    EXPECT_THAT(raw, HasSubstr("Content-Type: text/html; charset=UTF-8\r\n"));
    EXPECT_THAT(raw, HasSubstr("Content-Transfer-Encoding: base64\r\n"));
    // MIME allows 76 characters to an encoded line; the bound leaves room for one more, such as a
    // carriage return left by the split.
    for (const std::string& line : splitLines(raw)) EXPECT_LE(line.size(), 77u) << line;

    EXPECT_LT(traceIndex("> STARTTLS"), traceIndex("> AUTH " + mechanism + " [redacted]"));
    // Without this, a missing AUTH line would pass the check above, because its index would be
    // trace.size() and so larger than that of STARTTLS.
    EXPECT_LT(traceIndex("> AUTH " + mechanism + " [redacted]"), trace.size());
    expectNoSecretInTrace();
}

INSTANTIATE_TEST_SUITE_P(LoginMethods, Delivery, ::testing::Values("PLAIN", "LOGIN"));

namespace {

enum class Peer { GoodCertificate, WrongHost, Expired, UntrustedCa, NoStarttls, Silent, Nothing };

struct FailureCase {
    const char* name;
    Peer peer;
    bool wrongPassword;
    const char* reason;  // part of the error
};

// GoogleTest finds this by argument type and prints the case's name in place of its raw bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

struct Failure : Mail, ::testing::WithParamInterface<FailureCase> {
    // Starts from a server that would accept the mail and changes only what the case is about, so
    // the failure has one cause. Returns null for Peer::Nothing, which callers must check before
    // using the server.
    std::unique_ptr<SmtpServer> start(Peer peer) {
        SmtpServer::Options s = serverWith(certs.good);
        switch (peer) {
            case Peer::GoodCertificate:
                break;
            case Peer::WrongHost:
                s.certificate = certs.wrongHost;
                break;
            case Peer::Expired:
                s.certificate = certs.expired;
                break;
            case Peer::UntrustedCa:
                s.certificate = certs.untrusted;
                break;
            case Peer::NoStarttls:
                s.mode = "plain";
                // This peer speaks without TLS, so it gets no certificate; the client must give up
                // rather than log in unencrypted.
                s.certificate.clear();
                break;
            case Peer::Silent:
                s.mode = "silent";
                break;
            case Peer::Nothing:
                return nullptr;
        }
        return std::make_unique<SmtpServer>(s);
    }
};

}  // namespace

TEST_P(Failure, EndsWithAnErrorSayingWhyAndNeverShowsThePassword) {
    const FailureCase& c = GetParam();
    auto server = start(c.peer);
    // With no server, a free port gives the client an address where the connection is refused.
    SmtpOptions options = optionsFor(server ? server->port() : freePort());
    if (c.wrongPassword) options.password = "not-the-password";
    // Shortens the fixture's ten seconds, as the silent peer fails only by running into this
    // limit.
    options.timeoutSeconds = 1;

    // Stays in place if nothing is thrown, so the checks below fail with a readable text.
    std::string error = "(no error)";
    try {
        sendAndWait(SmtpMailer(options), enquiry("Name: A<br />Email: a@b.c<br />Message: hi"));
    } catch (const Error& e) {
        error = e.what();
    }

    EXPECT_THAT(error, HasSubstr(c.reason));
    EXPECT_THAT(error, HasSubstr("sending the mail to " + kMailbox));
    expectNoSecretIn(error);
    expectNoSecretInTrace();
    if (server) {
        EXPECT_TRUE(server->messages().empty());
    }
}

// The numbers are libcurl's result codes: 60 for a certificate that fails verification, 64 for TLS
// that was required but not available, 67 for a denied login, 7 for no connection and 28 for a
// timeout. The three certificate cases share 60, so their reasons also include words that tell
// them apart.
INSTANTIATE_TEST_SUITE_P(
    Peers, Failure,
    ::testing::Values(FailureCase{"WrongHostName", Peer::WrongHost, false, "'localhost' (curl error 60)"},
                      FailureCase{"ExpiredCertificate", Peer::Expired, false, "expired (curl error 60)"},
                      FailureCase{"UntrustedCa", Peer::UntrustedCa, false, "local issuer certificate (curl error 60)"},
                      FailureCase{"NoStarttls", Peer::NoStarttls, false, "(curl error 64)"},
                      FailureCase{"WrongPassword", Peer::GoodCertificate, true, "(curl error 67)"},
                      FailureCase{"NothingListening", Peer::Nothing, false, "(curl error 7)"},
                      FailureCase{"SilentServer", Peer::Silent, false, "(curl error 28)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Control characters in an address would add SMTP commands or mail headers of their own.
TEST_F(Mail, AddressesWithControlCharactersAreRefusedBeforeConnecting) {
    // A server that would take the mail, so an empty mailbox at the end means the client refused.
    SmtpServer server(serverWith(certs.good));
    // Covers a line break that starts an SMTP command, one that starts a header, a bare newline at
    // the end, and DEL (0x7f), which lies above the printable characters rather than below them.
    const std::pair<std::string, std::string> addresses[] = {
        {kSender + "\r\nRCPT TO:<victim@example.org>", kMailbox},
        {kSender, kMailbox + "\r\nBcc: victim@example.org"},
        {kSender, kMailbox + "\n"},
        {std::string("no-reply\x7f@velmora-design.example"), kMailbox},
    };
    for (const auto& [from, to] : addresses) {
        MailMessage mail = enquiry("x");
        mail.from = from;
        mail.to = to;
        EXPECT_THROW(
            {
                try {
                    sendAndWait(SmtpMailer(optionsFor(server.port())), mail);
                } catch (const Error& e) {
                    EXPECT_THAT(e.what(), HasSubstr("control character"));
                    // Passes the error on to EXPECT_THROW, which would otherwise see a block that
                    // threw nothing.
                    throw;
                }
            },
            Error);
    }
    // Not one line of dialogue was traced for any of the four addresses, so the refusal came
    // before the exchange began.
    EXPECT_TRUE(trace.empty());
    EXPECT_TRUE(server.messages().empty());
}
