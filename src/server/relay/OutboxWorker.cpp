/*
 * Mails stored enquiries from a background thread that starts in the constructor and is joined by
 * stop(). Each round of run does the hourly forgetting if due and tries one enquiry; while there
 * are some due it goes straight on, otherwise it sleeps until wake(), stop() or the poll interval.
 * mutex_ guards the two flags woken_ and stopping_ and is not held during store or mail calls, so
 * wake() does not wait for a send.
 */
#include "server/relay/OutboxWorker.h"

#include <algorithm>
#include <chrono>

#include "contact/enquiry/Enquiry.h"

namespace velmora {

// Without a key, number 7 received at 1000 becomes "enquiry-7.1000" before the '@'. Nothing in it
// depends on the try, which is what keeps it the same on a resend.
std::string outboxMessageId(const OutboxEntry& entry, const std::string& sender) {
    const auto at = sender.find('@');
    const std::string domain = at == std::string::npos ? "localhost" : sender.substr(at + 1);
    // The client's key names the enquiry wherever it was stored; else its number and time.
    if (!entry.key.empty()) return "<enquiry-" + entry.key + "@" + domain + ">";
    return "<enquiry-" + std::to_string(entry.id) + "." + std::to_string(entry.receivedAt) + "@" + domain + ">";
}

int retryDelaySeconds(int failedAttempts, int firstSeconds, int maxSeconds) {
    // With 10 and 300 the waits are 10, 20, 40, 80, 160 and then 300. The loop stops doubling once
    // the maximum is reached, and long long holds the last doubling even for a maximum near the
    // top of int.
    long long delay = firstSeconds;
    for (int i = 1; i < failedAttempts && delay < maxSeconds; ++i) delay *= 2;
    return static_cast<int>(std::min<long long>(delay, maxSeconds));
}

// The thread starts using the other members at once, so thread_ must stay the last one declared in
// the class.
OutboxWorker::OutboxWorker(Store& store, OutboxWorkerOptions options, std::function<void(std::string_view)> log)
    : store_(store), options_(std::move(options)), log_(std::move(log)), thread_([this] { run(); }) {}

OutboxWorker::~OutboxWorker() { stop(); }

void OutboxWorker::wake() {
    {
        std::lock_guard lock(mutex_);
        // The flag remembers a wake that comes while the worker is busy; the wait checks it before
        // sleeping, so the notification is not lost.
        woken_ = true;
    }
    wakeUp_.notify_one();
}

void OutboxWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wakeUp_.notify_one();
    // A second stop(), as when the destructor follows an explicit one, finds nothing to join and
    // returns.
    if (thread_.joinable()) thread_.join();
}

void OutboxWorker::run() {
    for (;;) {
        // Stays false when the store throws, so the loop waits a poll interval before asking again
        // and does not spin on a broken database.
        bool due = false;
        try {
            forgetWhenDue();
            due = sendOne();
        } catch (const std::exception& e) {
            log_(std::string("the outbox cannot be read: ") + e.what());
        }
        std::unique_lock lock(mutex_);
        // Looked at before `due`, so a long backlog does not hold up stopping.
        if (stopping_) return;
        if (due) continue;  // more may be waiting
        wakeUp_.wait_for(lock, std::chrono::seconds(options_.pollSeconds), [this] { return woken_ || stopping_; });
        woken_ = false;
        if (stopping_) return;
    }
}

void OutboxWorker::forgetWhenDue() {
    const auto now = std::chrono::steady_clock::now();
    if (now < nextForgetting_) return;
    // Set before the call, so a deletion that fails is next tried in an hour and does not hold up
    // the mail every round.
    nextForgetting_ = now + std::chrono::hours(1);
    store_.forgetOlderThan(options_.keepSentDays, options_.keepStatsDays);
}

bool OutboxWorker::sendOne() {
    const auto entry = store_.claimEnquiry(options_.name, options_.leaseSeconds);
    if (!entry) return false;
    const std::string id = std::to_string(entry->id);
    try {
        MailMessage mail = enquiryMail(entry->enquiry, options_.sender, options_.mailbox);
        mail.messageId = outboxMessageId(*entry, options_.sender);
        deliverMail(options_.smtp, mail, options_.smtp.trace, abandon_);
    } catch (const MailRefused& e) {
        store_.markRefused(entry->id, e.what());
        log_("enquiry " + id + " failed, not to be tried again: " + e.what());
        return true;
    } catch (const std::exception& e) {
        // entry->attempts counts the earlier failures: on the first one it is 0, which makes this
        // try 1 and the delay retryFirstSeconds.
        const int attempts = entry->attempts + 1;
        const int delay = retryDelaySeconds(attempts, options_.retryFirstSeconds, options_.retryMaxSeconds);
        store_.markFailed(entry->id, e.what(), delay);
        log_("enquiry " + id + " not sent (try " + std::to_string(attempts) + "), next try in " +
             std::to_string(delay) + " s: " + e.what());
        return true;
    }
    // Between the mail server's answer and this mark a crash would send it again (the
    // window is one database write); the resend carries the same Message-ID. A mark that
    // fails (a full disk) is tried again while the lease holds the enquiry for this worker.
    const auto leaseEnds = std::chrono::steady_clock::now() + std::chrono::seconds(options_.leaseSeconds / 2);
    for (int tries = 1;; ++tries) {
        try {
            store_.markSent(entry->id, options_.name);
            log_("enquiry " + id + " sent");
            return true;
        } catch (const std::exception& e) {
            // Only the first failure is logged, as the loop may repeat it about once a second.
            if (tries == 1) log_("enquiry " + id + " sent, but marking it sent failed (trying again): " + e.what());
            if (std::chrono::steady_clock::now() >= leaseEnds) {
                log_("enquiry " + id + " sent, but it could not be marked sent; it may go out again");
                return true;
            }
        }
        std::unique_lock lock(mutex_);
        wakeUp_.wait_for(lock, std::chrono::seconds(1), [this] { return stopping_; });
    }
}

}  // namespace velmora
