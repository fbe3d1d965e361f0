#pragma once
// Sends one e-mail and returns when the server has taken it; a failed send throws an
// Error saying why (never with the password in it).
#include <string>

namespace velmora {

struct MailMessage {
    std::string from;
    std::string to;
    std::string subject;
    std::string htmlBody;  // UTF-8
};

class Mailer {
public:
    virtual ~Mailer() = default;
    virtual void send(const MailMessage& message) = 0;
};

// An Error when From or To holds a control character: such an address would add commands
// to the SMTP conversation or headers to the mail. Every backend checks before sending.
void checkAddresses(const MailMessage& message);

// "from=... to=... subject=...": what a mail says about itself outside its body.
std::string envelopeSummary(const MailMessage& message);

}  // namespace velmora
