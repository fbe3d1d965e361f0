#pragma once
// An enquiry as the visitor typed it, the checks its three fields must pass, and the
// mail it becomes. The contact form and the agency's relay server share them, so an
// enquiry the form thanks for is one the server accepts and mails the same way.
#include <string>

#include "platform/mail/Mailer.h"

namespace velmora {

struct Enquiry {
    std::string name;
    std::string email;
    std::string message;
    bool operator==(const Enquiry&) const = default;
};

struct EnquiryVerdict {
    const char* status;  // the form's status line, with its colour markup
    bool send;
    // The fields the status line names as missing.
    struct Named {
        bool name = false, email = false, message = false;
    } missing;
};

// The status line for the three fields' states; only the first two rows send.
const EnquiryVerdict& enquiryVerdict(const Enquiry& enquiry);

// The status line's text without its colour markup: "Name is missing!".
std::string plainStatus(const EnquiryVerdict& verdict);

// Whether `text` is one bare address (local@domain.tld, nothing a mail header would read
// as a second address, a display name or a comment), stricter than the form's check.
bool isBareAddress(const std::string& text);

// The enquiry mail: From the sender account, To the enquiry mailbox, Reply-To the
// visitor's address where it is a bare address, the fixed subject and an HTML body in
// which the visitor's text is escaped, so it reads as typed, and the message's line
// breaks are kept.
MailMessage enquiryMail(const Enquiry& enquiry, const std::string& sender, const std::string& mailbox);

// Text as HTML that reads as typed: & < > " ' become entities.
std::string escapeHtml(const std::string& text);

}  // namespace velmora
