/*
 * Sends a mail over SMTP with libcurl, either queued for SmtpMailer's own thread or directly on
 * the thread that calls deliverMail(). deliverMail() composes the whole text first; libcurl then
 * pulls it piece by piece through onRead and asks onProgress whether to stop. With a trace set,
 * onDebug passes the commands and replies to Tracer, which hides the login and hands on single
 * lines. The callbacks get plain pointers to deliverMail()'s locals and arguments, which therefore
 * have to outlast the transfer.
 */
#include "platform/mail/SmtpMailer.h"

#include <curl/curl.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <memory>
#include <random>

#include "platform/core/Error.h"
#include "platform/core/HeaderDate.h"

namespace velmora {

namespace {

std::string base64(std::string_view bytes) {
    // Each started group of three bytes takes four characters: 4 bytes give 8, none give 0.
    // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator and
    // is not in the count it returns.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(written));
    return out;
}

std::string messageId(const std::string& from) {
    std::random_device random;
    char unique[40];
    // 16 hex digits, a dot, at most 20 characters of time and the closing zero make 38, which fits
    // the 40.
    std::snprintf(unique, sizeof unique, "%08x%08x.%lld", random(), random(),
                  static_cast<long long>(std::time(nullptr)));
    const auto at = from.find('@');
    // The part after the @ is the sender's domain, or localhost when the address has no @.
    return "<" + std::string(unique) + "@" + (at == std::string::npos ? "localhost" : from.substr(at + 1)) + ">";
}

// The conversation as trace lines. Whatever the client says from an AUTH command until
// the server's final answer to it is login data, in every method: it never shows.
class Tracer {
public:
    // Keeps a reference, so the sink must outlive the tracer.
    explicit Tracer(const std::function<void(std::string_view)>& sink) : sink_(sink) {}

    // A block may hold several lines: it is cut at each line feed, a carriage return before it is
    // dropped, and a last piece without a line feed counts as a line too.
    void said(std::string_view data, bool byClient) {
        while (!data.empty()) {
            const auto end = data.find('\n');
            std::string_view line = data.substr(0, end);
            data = end == std::string_view::npos ? std::string_view{} : data.substr(end + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (byClient) {
                client(line);
            } else {
                server(line);
            }
        }
    }

private:
    void client(std::string_view line) {
        // Answers to the server's challenges do not begin with AUTH, so the state hides them and
        // not their text.
        if (inLogin_) {
            sink_("> [redacted]");
            return;
        }
        std::string upper(line.substr(0, 5));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == "AUTH ") {
            // The match above proves five characters are there, so substr cannot throw. "AUTH
            // PLAIN abc" is traced as "> AUTH PLAIN [redacted]"; a command without an initial
            // response keeps its whole method name.
            std::string_view method = line.substr(5);
            method = method.substr(0, method.find(' '));
            sink_("> AUTH " + std::string(method) + " [redacted]");
            inLogin_ = true;
            return;
        }
        sink_("> " + std::string(line));
    }
    void server(std::string_view line) {
        sink_("< " + std::string(line));
        // 334 asks the client for the next piece of the login, so hiding goes on. Another reply,
        // such as 235 or 535, ends it.
        if (inLogin_ && !line.starts_with("334")) inLogin_ = false;
    }

    const std::function<void(std::string_view)>& sink_;
    bool inLogin_ = false;
};

int onDebug(CURL*, curl_infotype type, char* data, std::size_t size, void* tracer) {
    // Message text and TLS records are not part of the conversation's commands.
    if (type == CURLINFO_HEADER_OUT || type == CURLINFO_HEADER_IN) {
        // The data has no closing zero, so its size must go along.
        static_cast<Tracer*>(tracer)->said(std::string_view(data, size), type == CURLINFO_HEADER_OUT);
    }
    return 0;
}

struct Upload {
    std::string_view rest;
};

std::size_t onRead(char* buffer, std::size_t size, std::size_t count, void* upload) {
    auto& u = *static_cast<Upload*>(upload);
    // Hands out at most what libcurl's buffer holds. Once `rest` is empty this gives 0, which
    // tells libcurl that the text has ended.
    const std::size_t n = std::min(size * count, u.rest.size());
    u.rest.copy(buffer, n);
    u.rest.remove_prefix(n);
    return n;
}

struct CurlCleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string composeMessage(const MailMessage& message, std::string_view date, std::string_view messageId) {
    std::string text;
    text += "Date: " + std::string(date) + "\r\n";
    text += "From: " + message.from + "\r\n";
    text += "To: " + message.to + "\r\n";
    if (!message.replyTo.empty()) text += "Reply-To: " + message.replyTo + "\r\n";
    text += "Subject: " + message.subject + "\r\n";
    text += "Message-ID: " + std::string(messageId) + "\r\n";
    text += "MIME-Version: 1.0\r\n";
    text += "Content-Type: text/html; charset=UTF-8\r\n";
    text += "Content-Transfer-Encoding: base64\r\n";
    text += "\r\n";
    const std::string body = base64(message.htmlBody);
    // 75 bytes of HTML encode to 100 characters, sent as a line of 76 and one of 24. An empty body
    // adds no line after the blank one.
    for (std::size_t at = 0; at < body.size(); at += 76) text += body.substr(at, 76) + "\r\n";
    return text;
}

namespace {

int onProgress(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0;  // non-zero aborts the transfer
}

}  // namespace

void deliverMail(const SmtpOptions& options, const MailMessage& message,
                 const std::function<void(std::string_view)>& trace, const std::atomic<bool>& stopping) {
    // SmtpMailer::send() has checked already, but deliverMail() can also be called without it.
    checkAddresses(message);
    std::unique_ptr<CURL, CurlCleanup> curl(curl_easy_init());
    if (!curl) throw Error("the mail client could not be started");
    CURL* h = curl.get();

    const std::string url = "smtp://" + options.host + ":" + std::to_string(options.port);
    const std::string from = "<" + message.from + ">";
    std::unique_ptr<curl_slist, ListCleanup> recipients(curl_slist_append(nullptr, ("<" + message.to + ">").c_str()));
    const std::string text = composeMessage(message, headerDate(std::time(nullptr), ZoneSpelling::Offset),
                                            message.messageId.empty() ? messageId(message.from) : message.messageId);
    // Only a view: `text` owns the bytes that onRead copies from.
    Upload upload{text};
    Tracer tracer(trace);
    char reason[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // Makes TLS a condition: without it the transfer fails before the login instead of going on in
    // plain text.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks for a certificate that names this host, beyond the valid chain checked by the option
    // before.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, options.caFile.c_str());
    curl_easy_setopt(h, CURLOPT_USERNAME, options.sender.c_str());
    curl_easy_setopt(h, CURLOPT_PASSWORD, options.password.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(h, CURLOPT_READFUNCTION, onRead);
    curl_easy_setopt(h, CURLOPT_READDATA, &upload);
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT, options.timeoutSeconds);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, reason);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&stopping));
    // Without a trace no debug callback is set, so Tracer never calls an empty function.
    if (trace) {
        // Only through the callback: curl's own verbose output shows the login data.
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, onDebug);
        curl_easy_setopt(h, CURLOPT_DEBUGDATA, &tracer);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    }

    const CURLcode result = curl_easy_perform(h);
    if (result != CURLE_OK) {
        // libcurl does not fill the buffer for every error, so the general text for the code steps
        // in.
        std::string why = reason[0] != '\0' ? reason : curl_easy_strerror(result);
        while (!why.empty() && (why.back() == '\n' || why.back() == '\r')) why.pop_back();
        // Stays 0 when the server never replied, so a failed connection ends in the plain Error
        // below. A 554 becomes MailRefused, while a 451 stays an Error that a caller may answer
        // with another try.
        long answer = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer);
        if (answer >= 550 && answer <= 554) {
            throw MailRefused("the mail server " + options.host + ":" + std::to_string(options.port) +
                              " refused the mail to " + message.to + " for good (" + std::to_string(answer) + ")");
        }
        throw Error("sending the mail to " + message.to + " through " + options.host + ":" +
                    std::to_string(options.port) + " failed: " + why + " (curl error " +
                    std::to_string(static_cast<int>(result)) + ")");
    }
}

// options_ is filled before thread_ is made, because the mail thread's function reads it through
// `this`. The trace is taken from options_ as well: `options` has been moved from by then.
SmtpMailer::SmtpMailer(SmtpOptions options)
    : options_(std::move(options)),
      thread_([this](const MailMessage& message, const MailThread::Trace& trace,
                     const std::atomic<bool>& stopping) { deliverMail(options_, message, trace, stopping); },
              options_.trace) {}

MailSendingHandle SmtpMailer::send(const MailMessage& message) {
    checkAddresses(message);
    // A port such as 0 or 65536 and a missing password are errors of the setup, so they throw here
    // at once and do not wait for the mail thread.
    if (options_.port < 1 || options_.port > 65535) {
        throw Error("the mail server's port " + std::to_string(options_.port) + " is not a port number");
    }
    if (options_.password.empty()) throw Error("no password is set for the sender account " + options_.sender);
    return thread_.queue(message);
}

}  // namespace velmora
