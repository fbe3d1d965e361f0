#pragma once
// Enquiries from the page: a browser cannot speak SMTP, so the form's fields go as JSON to
// the agency's server (POST RELAY_URL, {"name", "email", "message"}) through the browser's
// fetch, as the desktop's relay mode does. The send succeeds when the server answers 202
// (stored); the answers are handed back in poll(), from the frame's asynchronous phase.
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "platform/mail/Mailer.h"

namespace velmora {

class PageRelayMailer final : public Mailer {
public:
    explicit PageRelayMailer(std::string url) : url_(std::move(url)) {}

    // A mail without form fields cannot be relayed: an Error at once.
    MailSendingHandle send(const MailMessage& message) override;
    void poll();

    // Answers that came in since the last poll; shared with the callbacks still to come.
    struct Answer {
        MailSendingHandle sending;
        std::string failure;
    };
    using Inbox = std::deque<Answer>;

private:
    std::string url_;
    std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};

}  // namespace velmora
