/*
 * Hands mails to a worker thread and their results back to the caller of poll. The queue, the
 * outcomes and the trace lines are shared under one mutex, while delivery, tracing and completion
 * run outside it.
 */
#include "platform/mail/MailThread.h"

namespace velmora {

// worker_ is declared last, so everything work() touches exists before the thread starts.
MailThread::MailThread(Deliver deliver, Trace trace)
    : deliver_(std::move(deliver)), trace_(std::move(trace)), worker_([this] { work(); }) {}

MailThread::~MailThread() {
    {
        // Under the lock, so the worker cannot miss it between its check and its wait.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

MailSendingHandle MailThread::queue(const MailMessage& message) {
    auto sending = std::make_shared<MailSending>();
    {
        std::lock_guard lock(mutex_);
        queued_.emplace_back(sending, message);
    }
    wake_.notify_one();
    return sending;
}

void MailThread::poll() {
    // Swapped out under the lock, so the callbacks below run without it and may call queue().
    std::vector<std::string> lines;
    std::deque<Outcome> outcomes;
    {
        std::lock_guard lock(mutex_);
        lines.swap(traced_);
        outcomes.swap(outcomes_);
    }
    if (trace_) {
        for (const std::string& line : lines) trace_(line);
    }
    for (Outcome& o : outcomes) o.sending->complete(std::move(o.failure));
}

void MailThread::work() {
    // Trace lines wait in a tray for the main thread, which alone may write the log.
    Trace trace;
    if (trace_) {
        trace = [this](std::string_view line) {
            std::lock_guard lock(mutex_);
            traced_.emplace_back(line);
        };
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        // Tested before the queue is read: mails still waiting at shutdown are not delivered.
        if (stopping_) return;
        auto [sending, message] = std::move(queued_.front());
        queued_.pop_front();
        // Delivery must run unlocked: its trace lines take this same mutex.
        lock.unlock();
        std::string failure;
        try {
            deliver_(message, trace, stopping_);
        } catch (const std::exception& e) {
            failure = e.what();
            // An empty failure counts as success, so a wordless exception needs a text.
            if (failure.empty()) failure = "the mail could not be sent";
        }
        lock.lock();
        outcomes_.push_back({std::move(sending), std::move(failure)});
    }
}

}  // namespace velmora
