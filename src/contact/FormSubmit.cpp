#include "contact/FormSubmit.h"

#include <cstdio>
#include <random>

#include "contact/enquiry/Enquiry.h"
#include "platform/config/Settings.h"
#include "platform/core/Engine.h"
#include "platform/core/Error.h"

namespace velmora {

namespace {
constexpr const char* kThanks = "<color=#008000ff>Thanks for the message!</color>";
constexpr const char* kSending = "<color=#1f3a5fff>Sending your message\xE2\x80\xA6</color>";
constexpr const char* kNotSent = "<color=#ff0000ff>Sorry, the message could not be sent. Please try again.</color>";

// 128 random bits as 32 hex digits.
std::string randomKey() {
    std::random_device source;
    std::string key;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(source()));
        key += part;
    }
    return key;
}
}  // namespace

void FormSubmit::SubmitDetails() {
    InputField& name = need(NameInput, "NameInput");
    InputField& email = need(EmailInput, "EmailInput");
    InputField& message = need(MessageInput, "MessageInput");
    const EnquiryVerdict& verdict = enquiryVerdict({name.text, email.text, message.text});
    // What the status line names as missing is outlined too, until it is edited.
    name.missing = verdict.missing.name;
    email.missing = verdict.missing.email;
    message.missing = verdict.missing.message;
    Text& info = need(InfoMessage, "InfoMessage");
    info.text = verdict.status;
    if (!verdict.send) return;
    // One enquiry at a time: a disabled button takes no further presses.
    need(buttonSend, "buttonSend").interactable = false;
    info.text = kSending;
    GenerateEmail();
}

void FormSubmit::GenerateEmail() {
    const Settings& settings = service<Settings>();
    const Enquiry enquiry{NameInput->text, EmailInput->text, MessageInput->text};
    if (unsentKey_.empty() || enquiry != unsent_) {
        unsent_ = enquiry;
        unsentKey_ = randomKey();
    }
    MailMessage mail = enquiryMail(enquiry, settings.text("mail.sender"), settings.text("mail.enquiry_mailbox"));
    mail.idempotencyKey = unsentKey_;
    try {
        sending_ = service<Mailer>().send(mail);
    } catch (const std::exception&) {
        InfoMessage->text = kNotSent;
        buttonSend->interactable = true;
        throw;
    }
    awaitOutcome();
}

void FormSubmit::onEnable() {
    if (sending_ && !isRunning(finisher_)) awaitOutcome();
}

void FormSubmit::awaitOutcome() { finisher_ = startSequence(finishSending(), "SubmitDetails"); }

Sequence FormSubmit::finishSending() {
    if (!sending_->isDone()) co_await sending_;
    const MailSendingHandle done = std::exchange(sending_, nullptr);
    if (!done->succeeded()) {
        // An enquiry that did not go out is not thanked for: the visitor is told and may
        // send it again. The engine writes the one error line.
        need(InfoMessage, "InfoMessage").text = kNotSent;
        need(buttonSend, "buttonSend").interactable = true;
        throw Error(done->failure());
    }
    // One enquiry per load of the scene: the button stays disabled.
    unsentKey_.clear();
    need(InfoMessage, "InfoMessage").text = kThanks;
    log("success");
}

void FormSubmit::describe(TypeBuilder<FormSubmit>& t) {
    t.field("InfoMessage", &FormSubmit::InfoMessage)
        .field("NameInput", &FormSubmit::NameInput)
        .field("EmailInput", &FormSubmit::EmailInput)
        .field("MessageInput", &FormSubmit::MessageInput)
        .field("buttonSend", &FormSubmit::buttonSend)
        .action("SubmitDetails", &FormSubmit::SubmitDetails);
    static constexpr NamedLink kLinks[] = {
        {"LaunchContact", {"links.company_website", "https", "/Contact-Us.html"}},
        {"LaunchEmail", {"links.sales_mailbox"}},
        {"LaunchCall", {"links.company_telephone"}},
    };
    addLinkActions<FormSubmit>(t, kLinks);
}

}  // namespace velmora
