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

}  // namespace velmora
