/*
 * Posts a mail's form fields as JSON with postJson and settles the sending later, in poll(). The
 * answer's callback only puts the outcome, worded by failureOf, into the inbox; poll() takes the
 * outcomes out in order and completes their sendings.
 */
#include "platform/mail/web/PageRelayMailer.h"

#include <nlohmann/json.hpp>

#include "platform/core/Error.h"
#include "platform/net/web/FetchPost.h"

namespace velmora {

namespace {

std::string failureOf(const std::string& url, unsigned short status, const std::string& answer) {
    if (status == 202) return {};
    if (status == 0) return "posting the enquiry to " + url + " failed: no answer from the server";
    std::string why = "no reason given";
    const auto parsed = nlohmann::json::parse(answer, nullptr, false);
    if (parsed.is_object() && parsed.contains("error") && parsed["error"].is_string()) why = parsed["error"];
    return "the relay at " + url + " did not take the enquiry (HTTP " + std::to_string(status) + "): " + why;
}

}  // namespace

MailSendingHandle PageRelayMailer::send(const MailMessage& message) {
    checkAddresses(message);
    if (message.formFields.empty()) throw Error("only the contact form's enquiries can go through the relay");
    nlohmann::json fields = nlohmann::json::object();
    for (const auto& [name, value] : message.formFields) fields[name] = value;
    auto sending = std::make_shared<MailSending>();
    // Held weakly: an answer that arrives after the mailer is gone finds no inbox and is dropped,
    // and its sending stays unfinished.
    std::weak_ptr<Inbox> inbox = inbox_;
    postJson(
        url_, fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
        [inbox, sending, url = url_](unsigned short status, std::string answer) {
            if (auto live = inbox.lock()) live->push_back({sending, failureOf(url, status, answer)});
        },
        message.idempotencyKey);
    return sending;
}

void PageRelayMailer::poll() {
    while (!inbox_->empty()) {
        // Moved out and removed first, so the inbox no longer holds this answer when complete()
        // runs.
        Answer answer = std::move(inbox_->front());
        inbox_->pop_front();
        answer.sending->complete(std::move(answer.failure));
    }
}

}  // namespace velmora
