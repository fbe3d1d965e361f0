/*
 * Checks each mail's addresses, then finishes its sending at once or holds it with the mail; both
 * ways end in finish().
 */
#include "platform/mail/RecordingMailer.h"

#include <utility>

namespace velmora {

MailSendingHandle RecordingMailer::send(const MailMessage& message) {
    checkAddresses(message);
    auto sending = std::make_shared<MailSending>();
    if (hold) {
        held_.emplace_back(sending, message);
    } else {
        finish(*sending, message);
    }
    return sending;
}

void RecordingMailer::finishHeld() {
    // The list is emptied first, so a mail held while these finish waits for the next call.
    for (auto& [sending, message] : std::exchange(held_, {})) finish(*sending, message);
}

void RecordingMailer::finish(MailSending& sending, const MailMessage& message) {
    if (failure) {
        refused.push_back(message);
        sending.complete(*failure);
        return;
    }
    sent.push_back(message);
    if (onSent) onSent(message);
    sending.complete();
}

}  // namespace velmora
