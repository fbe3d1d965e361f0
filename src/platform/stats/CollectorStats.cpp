/*
 * Queues each event or sighting as a JSON body, and one worker thread posts them in order, one at
 * a time. The mutex guards the queue and the stopping flag, and the condition variable wakes the
 * worker when either changes. A post runs without the mutex, so a separate atomic flag is what
 * reaches it at shutdown.
 */
#include "platform/stats/CollectorStats.h"

#include <memory>

#include <curl/curl.h>

namespace velmora {

namespace {

// Claims the whole answer as consumed; without a write function libcurl would print it to standard
// output.
std::size_t discardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Non-zero aborts the transfer: shutting down ends a post under way.
int abortWhenAsked(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

}  // namespace

CollectorStats::CollectorStats(CollectorOptions options) : options_(std::move(options)) {
    worker_ = std::thread([this] { run(); });
}

CollectorStats::~CollectorStats() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // The worker does not look at stopping_ during a post; without this flag the join could last
    // until the post's timeout.
    abort_ = true;
    wake_.notify_one();
    worker_.join();
}

void CollectorStats::customEvent(const std::string& name) { queue(eventJson(name)); }

void CollectorStats::sighting(const Sighting& sighting) { queue(sightingJson(sighting)); }

void CollectorStats::queue(std::string body) {
    {
        std::lock_guard lock(mutex_);
        // A full queue keeps its older bodies and drops the new one.
        if (queue_.size() >= options_.maxQueued) return;
        queue_.push_back(std::move(body));
    }
    wake_.notify_one();
}

void CollectorStats::run() {
    for (;;) {
        std::string body;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // Checked before the queue, so bodies still waiting at shutdown are dropped.
            if (stopping_) return;
            body = std::move(queue_.front());
            queue_.pop_front();
        }
        post(body);
    }
}

// The outcome is not examined: statistics never hold up or break the app.
void CollectorStats::post(const std::string& body) const {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return;
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, options_.url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
    // libcurl does not copy the body, so it must outlive the transfer.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options_.timeoutMs);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discardBody);
    // libcurl calls the progress function only when this is off.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, abortWhenAsked);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&abort_));
    curl_easy_perform(c);
    curl_slist_free_all(headers);
}

}  // namespace velmora
