#pragma once
// The thread a real mail backend sends on: one mail after another, each by the backend's
// delivery function; poll(), called once a frame in the asynchronous phase, hands back the
// outcomes and the trace lines on the main thread, so no frame waits for a server.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/mail/Mailer.h"

namespace velmora {

class MailThread {
public:
    using Trace = std::function<void(std::string_view line)>;
    // Sends one mail on the mail thread or throws an Error saying why not; `trace` takes
    // trace lines, `stopping` turns true when the backend is going away.
    using Deliver = std::function<void(const MailMessage&, const Trace& trace, const std::atomic<bool>& stopping)>;

    // Trace lines reach `trace` on the main thread; empty: no trace is kept.
    MailThread(Deliver deliver, Trace trace);
    // A send still under way is abandoned within about a second.
    ~MailThread();
    MailThread(const MailThread&) = delete;
    MailThread& operator=(const MailThread&) = delete;

    MailSendingHandle queue(const MailMessage& message);
    // Main thread only; never blocks.
    void poll();

private:
    struct Outcome {
        MailSendingHandle sending;
        std::string failure;
    };
    void work();

    Deliver deliver_;
    Trace trace_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::pair<MailSendingHandle, MailMessage>> queued_;
    std::deque<Outcome> outcomes_;
    std::vector<std::string> traced_;
    std::atomic<bool> stopping_ = false;
    std::thread worker_;
};

}  // namespace velmora
