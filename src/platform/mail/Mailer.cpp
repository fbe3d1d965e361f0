#include "platform/mail/Mailer.h"

#include <algorithm>

#include "platform/core/Error.h"

namespace velmora {

namespace {
void checkAddress(const std::string& address, const char* which) {
    const bool control =
        std::any_of(address.begin(), address.end(), [](unsigned char c) { return c < 32 || c == 127; });
    // The address itself stays out of the message: it is what could break the log's lines.
    if (control) throw Error(std::string("the mail's ") + which + " address holds a control character");
}
}  // namespace

void checkAddresses(const MailMessage& message) {
    checkAddress(message.from, "From");
    checkAddress(message.to, "To");
    checkAddress(message.replyTo, "Reply-To");
}

std::string envelopeSummary(const MailMessage& message) {
    return "from=" + message.from + " to=" + message.to + " subject=" + message.subject;
}

}  // namespace velmora
