#pragma once
// The test backend: keeps every message it is handed, or refuses them all with a
// chosen reason, the way a failed send does.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/mail/Mailer.h"

namespace velmora {

class RecordingMailer final : public Mailer {
public:
    std::vector<MailMessage> sent;
    std::optional<std::string> failure;              // set: every send throws this
    std::function<void(const MailMessage&)> onSent;  // called for each message taken

    void send(const MailMessage& message) override;
};

}  // namespace velmora
