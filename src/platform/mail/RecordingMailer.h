#pragma once
// The test backend: keeps every message it is handed, or refuses them all with a
// chosen reason, the way a failed send does. With `hold` set a sending stays under way
// until finishHeld() says how it went; otherwise it finishes inside send().
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/Mailer.h"

namespace velmora {

class RecordingMailer final : public Mailer {
public:
    std::vector<MailMessage> sent;
    std::vector<MailMessage> refused;                // what `failure` turned away
    std::optional<std::string> failure;              // set: every send fails with this
    std::function<void(const MailMessage&)> onSent;  // called for each message taken
    bool hold = false;

    MailSendingHandle send(const MailMessage& message) override;
    // Finishes the sendings held so far, with `failure` as it stands now.
    void finishHeld();

private:
    void finish(MailSending& sending, const MailMessage& message);
    std::vector<std::pair<MailSendingHandle, MailMessage>> held_;
};

}  // namespace velmora
