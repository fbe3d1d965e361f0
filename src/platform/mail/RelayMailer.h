#pragma once
// The relay backend: instead of speaking SMTP, the app posts the enquiry's form fields as
// JSON to the agency's server (POST RELAY_URL, {"name", "email", "message"}), which stores
// it and mails it on; the mail password stays on the server. The post runs on the
// backend's mail thread; the send succeeds when the server answers 202 (stored). The
// enquiry's key goes with it as Idempotency-Key, so a post repeated after a lost answer is
// stored once.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/mail/MailThread.h"
#include "platform/mail/Mailer.h"

namespace velmora {

// What of the relay's answer the client keeps, and of its reason for a refusal the log
// shows: a relay's answer is outside input too.
inline constexpr std::size_t kMostRelayAnswerBytes = 64 * 1024;
inline constexpr std::size_t kMostRelayReasonBytes = 200;

// The "error" text of a relay's refusal ({"error": "..."}), cut to kMostRelayReasonBytes;
// "no reason given" when the answer has none.
std::string relayRefusalReason(std::string_view answer);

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
