#pragma once
// The real mail backend: SMTP through libcurl, upgraded with STARTTLS before anything
// else is said, the server's certificate checked (chain, host name, dates), login with
// the sender account. The message goes out as base64-encoded HTML, so long lines and a
// lone "." arrive as typed.
#include <functional>
#include <string>
#include <string_view>

#include "platform/mail/Mailer.h"

namespace velmora {

struct SmtpOptions {
    std::string host;
    int port = 587;
    std::string sender;    // the sender account: the login user name
    std::string password;  // never logged, never part of an error
    std::string caFile;    // an extra trusted root (private servers, tests); empty: none
    long timeoutSeconds = 30;
    // Receives the conversation line by line: commands and replies only, the login
    // shown as "AUTH <method> [redacted]". Empty: no trace.
    std::function<void(std::string_view line)> trace;
};

class SmtpMailer final : public Mailer {
public:
    explicit SmtpMailer(SmtpOptions options);
    void send(const MailMessage& message) override;

private:
    SmtpOptions options_;
};

// The message as it goes over the wire: headers, a blank line, the body in base64 lines
// of 76 characters, CRLF line ends. `date` and `messageId` are given so the text can be
// checked.
std::string composeMessage(const MailMessage& message, std::string_view date, std::string_view messageId);

}  // namespace velmora
