#pragma once
// The contact form: checks the visitor's name, address and message when the send button
// is pressed, writes a coloured status line, and, when the fields pass, mails the
// enquiry to the company. The mail goes out as asynchronous work: while it is on its way
// the status line says so and the send button takes no presses; the frames go on.
#include "contact/enquiry/Enquiry.h"
#include "platform/core/Component.h"
#include "platform/core/Registry.h"
#include "platform/mail/Mailer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Widgets.h"
#include "shell/Links.h"

namespace velmora {

class FormSubmit : public Component {
public:
    Text* InfoMessage = nullptr;
    InputField* NameInput = nullptr;
    InputField* EmailInput = nullptr;
    InputField* MessageInput = nullptr;
    Button* buttonSend = nullptr;

    // Bound to buttonSend.
    void SubmitDetails();

    // and the link buttons beside the form, the same addresses as the menu's (FormSubmit.cpp).

    static void describe(TypeBuilder<FormSubmit>& t);

protected:
    // A form hidden while its mail was on its way takes up the outcome when shown again.
    void onEnable() override;

private:
    void GenerateEmail();
    void awaitOutcome();
    Sequence finishSending();

    MailSendingHandle sending_;
    SequenceId finisher_ = 0;
    // The enquiry a failed send left, and its key: sent again unchanged, it is the same one.
    Enquiry unsent_;
    std::string unsentKey_;
};

}  // namespace velmora
