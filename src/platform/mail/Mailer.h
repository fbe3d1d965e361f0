#pragma once
// Sends one e-mail as asynchronous work, the way a web request is fetched: send() hands
// the mail over and returns at once; a timed sequence waits for the sending, which the
// backend finishes on the main thread in the frame's asynchronous phase:
//   auto sending = service<Mailer>().send(mail);
//   co_await sending;
//   if (!sending->succeeded()) ... sending->failure() ...
// A test backend may finish it inside send().
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/AsyncOperation.h"

namespace velmora {

struct MailMessage {
    std::string from;
    std::string to;
    std::string subject;
    std::string htmlBody;  // UTF-8
    // The form's fields as typed, that the body was made from: a relay hands these on
    // (and the relay server makes the body itself) instead of trusting a finished body.
    std::vector<std::pair<std::string, std::string>> formFields{};
    // "<unique@domain>": the same for every send of one message, so that a resend is known
    // as the same mail; empty: each send makes a new one.
    std::string messageId{};
    // Where an answer goes when it is not `from` (the visitor who wrote); empty: `from`.
    std::string replyTo{};
    // One random id per enquiry, the same for each try of it (the visitor's sending again
    // too): a relay hands it on as Idempotency-Key, so that a repeat is stored once.
    std::string idempotencyKey{};
};

class MailSending : public AsyncOperation {
public:
    [[nodiscard]] bool succeeded() const { return isDone() && failure_.empty(); }
    // Why the send failed, never with the password in it; empty while running or on success.
    [[nodiscard]] const std::string& failure() const { return failure_; }

    // Backends, on the main thread: the server took the mail (no failure) or it failed.
    void complete(std::string failure = {}) {
        failure_ = std::move(failure);
        finish();
    }

private:
    std::string failure_;
};

using MailSendingHandle = std::shared_ptr<MailSending>;

class Mailer {
public:
    virtual ~Mailer() = default;
    // A mail that cannot be sent at all (see checkAddresses) throws an Error at once.
    virtual MailSendingHandle send(const MailMessage& message) = 0;
};

// An Error when From or To holds a control character: such an address would add commands
// to the SMTP conversation or headers to the mail. Every backend checks before sending.
void checkAddresses(const MailMessage& message);

// "from=... to=... subject=...": what a mail says about itself outside its body.
std::string envelopeSummary(const MailMessage& message);

}  // namespace velmora
