#include "contact/FormSubmit.h"

#include "config/Settings.h"
#include "platform/core/Engine.h"
#include "platform/core/Error.h"

namespace velmora {

namespace {

enum class Address { Valid, Invalid, Empty };

Address addressState(const std::string& email) {
    if (email.empty()) return Address::Empty;
    const bool valid = email.find('@') != std::string::npos && email.find('.') != std::string::npos;
    return valid ? Address::Valid : Address::Invalid;
}

struct Verdict {
    const char* status;
    bool send;
};

// The status line for every combination of the three fields, in the order address (valid,
// not valid, empty), name (filled, empty), message (filled, empty). The wording and
// capitals are the company's own and differ between rows on purpose.
constexpr Verdict verdicts[] = {
    {"<color=#008000ff>Thanks for the message!</color>", true},
    {"<color=#008000ff>Thanks for the message!</color>", true},
    {"<color=#ff0000ff>Name is missing!</color>", false},
    {"<color=#ff0000ff>Name is Missing! Message is missing!</color>", false},
    {"<color=#ff0000ff>Valid Email is missing!</color>", false},
    {"<color=#ff0000ff>Valid Email is missing!</color>", false},
    {"<color=#ff0000ff>Valid Email is missing! Name is Missing!</color>", false},
    {"<color=#ff0000ff>Valid Email is missing! Name is Missing! Message is missing!</color>", false},
    {"<color=#ff0000ff>Valid Email is missing!</color>", false},
    {"<color=#ff0000ff>Email is missing! Message is missing!</color>", false},
    {"<color=#ff0000ff>Email is missing! Name is Missing!</color>", false},
    {"<color=#ff0000ff>Email is missing! Name is Missing! Message is missing!</color>", false},
};

constexpr const char* kThanks = "<color=#008000ff>Thanks for the message!</color>";
constexpr const char* kSending = "<color=#1f3a5fff>Sending your message\xE2\x80\xA6</color>";
constexpr const char* kNotSent = "<color=#ff0000ff>Sorry, the message could not be sent. Please try again.</color>";

const Verdict& verdictFor(const std::string& name, const std::string& email, const std::string& message) {
    const auto row = 4 * static_cast<int>(addressState(email)) + 2 * static_cast<int>(name.empty()) +
                     static_cast<int>(message.empty());
    return verdicts[row];
}

// The visitor's text goes into HTML: escaped, it reads as typed and cannot add markup.
std::string escapeHtml(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// A message's line breaks (LF, CR LF or CR) become HTML line breaks; run after escaping,
// so the inserted markup is the only markup.
std::string withLineBreaks(const std::string& html) {
    std::string out;
    out.reserve(html.size());
    for (std::size_t i = 0; i < html.size(); ++i) {
        if (html[i] == '\r' || html[i] == '\n') {
            if (html[i] == '\r' && i + 1 < html.size() && html[i + 1] == '\n') ++i;
            out += "<br />";
        } else {
            out += html[i];
        }
    }
    return out;
}

}  // namespace

void FormSubmit::SubmitDetails() {
    InputField& name = need(NameInput, "NameInput");
    InputField& email = need(EmailInput, "EmailInput");
    InputField& message = need(MessageInput, "MessageInput");
    const Verdict& verdict = verdictFor(name.text, email.text, message.text);
    // What the status line names as missing is outlined too, until it is edited.
    const std::string_view status = verdict.status;
    name.missing = status.find("Name is") != std::string_view::npos;
    email.missing = status.find("Email is") != std::string_view::npos;
    message.missing = status.find("Message is") != std::string_view::npos;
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
    MailMessage mail;
    mail.from = settings.text("mail.sender");
    mail.to = settings.text("mail.enquiry_mailbox");
    mail.subject = "BUSINESS ENQUIRY (via Velmora Design app)";
    mail.htmlBody = "Name: " + escapeHtml(NameInput->text) + "<br />Email: " + escapeHtml(EmailInput->text) +
                    "<br />Message: " + withLineBreaks(escapeHtml(MessageInput->text));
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
    need(InfoMessage, "InfoMessage").text = kThanks;
    log("success");
}

void FormSubmit::describe(TypeBuilder<FormSubmit>& t) {
    t.field("InfoMessage", &FormSubmit::InfoMessage)
        .field("NameInput", &FormSubmit::NameInput)
        .field("EmailInput", &FormSubmit::EmailInput)
        .field("MessageInput", &FormSubmit::MessageInput)
        .field("buttonSend", &FormSubmit::buttonSend)
        .action("SubmitDetails", &FormSubmit::SubmitDetails)
        .action("LaunchContact", &FormSubmit::LaunchContact)
        .action("LaunchEmail", &FormSubmit::LaunchEmail)
        .action("LaunchCall", &FormSubmit::LaunchCall);
}

}  // namespace velmora
