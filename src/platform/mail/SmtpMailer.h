#pragma once
// The real mail backend: SMTP through libcurl, upgraded with STARTTLS before anything
// else is said, the server's certificate checked (chain, host name, dates), login with
// the sender account. The message goes out as base64-encoded HTML, so long lines and a
// lone "." arrive as typed. The conversation runs on the backend's mail thread.
#include <atomic>
#include <functional>
#include <string>
#include <string_view>

#include "platform/mail/MailThread.h"
#include "platform/core/Error.h"
#include "platform/mail/Mailer.h"

namespace velmora {

struct SmtpOptions {
    std::string host;
    int port = 587;
    std::string sender;    // the sender account: the login user name
    std::string password;  // never logged, never part of an error
    std::string caFile;    // an extra trusted root (private servers, tests); empty: none
    long timeoutSeconds = 30;
    // Receives the conversation line by line, on the main thread inside poll(): commands
    // and replies only, the login shown as "AUTH <method> [redacted]". Empty: no trace.
    std::function<void(std::string_view line)> trace;
};

class SmtpMailer final : public Mailer {
public:
    explicit SmtpMailer(SmtpOptions options);

    MailSendingHandle send(const MailMessage& message) override;
    // Main thread only; never blocks.
    void poll() { thread_.poll(); }

private:
    SmtpOptions options_;
    MailThread thread_;  // last: it stops before the options go
};

// The mail server refused the mail for good (550-554: no such mailbox, rejected as
// spam...): sending it again cannot help. Other failures may pass.
class MailRefused : public Error {
public:
    using Error::Error;
};

// The whole conversation for one mail on the calling thread, for callers that have a
// thread of their own to wait on (the relay server's sending worker); throws an Error
// saying why it failed. Setting `stopping` abandons it within about a second.
void deliverMail(const SmtpOptions& options, const MailMessage& message,
                 const std::function<void(std::string_view)>& trace, const std::atomic<bool>& stopping);

// The message as it goes over the wire: headers, a blank line, the body in base64 lines
// of 76 characters, CRLF line ends. `date` and `messageId` are given so the text can be
// checked.
std::string composeMessage(const MailMessage& message, std::string_view date, std::string_view messageId);

}  // namespace velmora
