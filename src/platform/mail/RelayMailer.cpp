/*
 * Posts a mail's form fields as one JSON object through libcurl and turns any answer but a 202
 * into an Error. send() only checks and queues on the caller's thread; post() does the transfer
 * later, through the function handed to thread_. During the transfer libcurl calls back into
 * keepAnswer, which collects the answer, and onProgress, which ends the transfer once the backend
 * is stopping.
 */
#include "platform/mail/RelayMailer.h"

#include <curl/curl.h>

#include <memory>

#include <nlohmann/json.hpp>

#include "platform/core/Error.h"

namespace velmora {

namespace {

// The relay's answer, kept up to kMostRelayAnswerBytes: past them the transfer stops.
struct Answer {
    std::string body;
    bool tooLarge = false;
};

std::size_t keepAnswer(char* data, std::size_t size, std::size_t count, void* kept) {
    auto& answer = *static_cast<Answer*>(kept);
    // The check runs before every append, so the kept size never passes the limit and the
    // subtraction cannot wrap. With 60 KB kept, a block of 4 KB still fits and one of 5 KB stops
    // the transfer.
    if (size * count > kMostRelayAnswerBytes - answer.body.size()) {
        answer.tooLarge = true;
        return 0;  // anything else than the size given aborts the transfer
    }
    answer.body.append(data, size * count);
    return size * count;
}

int onProgress(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0;  // non-zero aborts the transfer
}

void post(const RelayOptions& options, const MailMessage& message, const std::atomic<bool>& stopping) {
    nlohmann::json fields = nlohmann::json::object();
    // A field name that occurs twice keeps its last value.
    for (const auto& [name, value] : message.formFields) fields[name] = value;
    // Bytes that are not UTF-8 become replacement characters; by default dump() would throw on
    // them.
    const std::string body = fields.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw Error("the relay client could not be started");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        curl_slist_append(nullptr, "Content-Type: application/json"), curl_slist_free_all);
    if (!message.idempotencyKey.empty()) {
        headers.reset(curl_slist_append(headers.release(), ("Idempotency-Key: " + message.idempotencyKey).c_str()));
    }
    Answer answer;
    char reason[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, options.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    // libcurl keeps only the pointer, so `body` must live until the transfer has ended.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, options.timeoutSeconds);
    // Timeouts must not use signals, since this runs beside other threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, keepAnswer);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stopping));
    const CURLcode result = curl_easy_perform(h);
    // Tested before the result: stopping in keepAnswer also makes curl report a write error, which
    // would hide the real cause.
    if (answer.tooLarge) {
        throw Error("the relay at " + options.url + " answered with more than " +
                    std::to_string(kMostRelayAnswerBytes >> 10) + " KB");
    }
    if (result != CURLE_OK) {
        throw Error("posting the enquiry to " + options.url +
                    " failed: " + (reason[0] != '\0' ? std::string(reason) : curl_easy_strerror(result)) +
                    " (curl error " + std::to_string(static_cast<int>(result)) + ")");
    }
    // An HTTP error status is no curl error here, so a 500 gets this far and is told apart only by
    // its number.
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status == 202) return;
    throw Error("the relay at " + options.url + " did not take the enquiry (HTTP " + std::to_string(status) +
                "): " + relayRefusalReason(answer.body));
}

}  // namespace

std::string relayRefusalReason(std::string_view answer) {
    const auto parsed = nlohmann::json::parse(answer, nullptr, false);
    if (!parsed.is_object() || !parsed.contains("error") || !parsed["error"].is_string()) return "no reason given";
    const auto& reason = parsed["error"].get_ref<const std::string&>();
    if (reason.size() <= kMostRelayReasonBytes) return reason;
    // A cut inside a UTF-8 character moves back to its first byte: with a two-byte character at
    // 199 and 200, the cut becomes 199 and bytes 0 to 198 stay.
    std::size_t cut = kMostRelayReasonBytes;
    while (cut > 0 && (static_cast<unsigned char>(reason[cut]) & 0xC0) == 0x80) --cut;  // a character whole
    return reason.substr(0, cut) + "...";
}

RelayMailer::RelayMailer(RelayOptions options)
    : options_(std::move(options)),
      thread_([this](const MailMessage& message, const MailThread::Trace&,
                     const std::atomic<bool>& stopping) { post(options_, message, stopping); },
              {}) {}

MailSendingHandle RelayMailer::send(const MailMessage& message) {
    // Thrown on the caller's thread, so no sending exists for such a mail.
    if (message.formFields.empty()) throw Error("only the contact form's enquiries can go through the relay");
    return thread_.queue(message);
}

}  // namespace velmora
