#pragma once
// The relay backend: instead of speaking SMTP, the app posts the enquiry's form fields as
// JSON to the agency's server (POST RELAY_URL, {"name", "email", "message"}), which stores
// it and mails it on; the mail password stays on the server. The post runs on the
// backend's mail thread; the send succeeds when the server answers 202 (stored).
#include <string>

#include "platform/mail/MailThread.h"
#include "platform/mail/Mailer.h"

namespace velmora {

struct RelayOptions {
    std::string url;  // http:// or https://
    long timeoutSeconds = 30;
};

class RelayMailer final : public Mailer {
public:
    explicit RelayMailer(RelayOptions options);

    // A mail without form fields cannot be relayed: an Error at once.
    MailSendingHandle send(const MailMessage& message) override;
    // Main thread only; never blocks.
    void poll() { thread_.poll(); }

private:
    RelayOptions options_;
    MailThread thread_;  // last: it stops before the options go
};

}  // namespace velmora
