#include "platform/mail/RecordingMailer.h"

#include "platform/core/Error.h"

namespace velmora {

void RecordingMailer::send(const MailMessage& message) {
    checkAddresses(message);
    if (failure) throw Error(*failure);
    sent.push_back(message);
    if (onSent) onSent(message);
}

}  // namespace velmora
