#pragma once
// Sends the outbox: claims the oldest due enquiry, mails it over SMTP with STARTTLS as the
// form would have, and marks it sent; a failed send is tried again later, the wait
// doubling from the first retry delay up to the longest. Enquiries are sent one at a time
// on a thread of its own; several servers on one database each run one. The same thread
// forgets what is kept no longer, at start and then hourly.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "platform/mail/SmtpMailer.h"
#include "server/store/Store.h"

namespace velmora {

struct OutboxWorkerOptions {
    SmtpOptions smtp;
    std::string sender;          // the mail's From
    std::string mailbox;         // the mail's To
    std::string name;            // this worker among all that share the database
    int leaseSeconds = 120;      // longer than any send may take
    int retryFirstSeconds = 10;  // after the first failure
    int retryMaxSeconds = 300;   // the wait never grows beyond this
    int pollSeconds = 5;         // how often the database is asked when nothing woke the worker
    int keepSentDays = 90;       // sent enquiries are deleted after this
    int keepStatsDays = 400;     // and the statistics of days this old
};

class OutboxWorker {
public:
    OutboxWorker(Store& store, OutboxWorkerOptions options, std::function<void(std::string_view)> log);
    // stop() if not done yet.
    ~OutboxWorker();
    OutboxWorker(const OutboxWorker&) = delete;
    OutboxWorker& operator=(const OutboxWorker&) = delete;

    // A new enquiry is waiting: look now rather than at the next poll.
    void wake();
    // Lets the send under way finish, then ends the thread.
    void stop();

private:
    void run();
    // True when an enquiry was due (sent or not).
    bool sendOne();
    void forgetWhenDue();

    Store& store_;
    OutboxWorkerOptions options_;
    std::function<void(std::string_view)> log_;
    std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::chrono::steady_clock::time_point nextForgetting_{};
    bool woken_ = false;
    bool stopping_ = false;
    const std::atomic<bool> abandon_{false};  // a send is never cut short
    std::thread thread_;
};

// The Message-ID of a stored enquiry's mail: the same for each send of it, so a resend is
// known as the same mail; the time it came in keeps it apart from another database's.
std::string outboxMessageId(const OutboxEntry& entry, const std::string& sender);

// The wait before try number attempts + 1, after `attempts` failed tries.
int retryDelaySeconds(int failedAttempts, int firstSeconds, int maxSeconds);

}  // namespace velmora
