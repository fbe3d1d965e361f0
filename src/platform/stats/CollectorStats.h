#pragma once
// The statistics service that posts each event and sighting to a collector, as JSON
// (eventJson, sightingJson), over HTTP(S) with libcurl. Posting happens on a worker thread, so
// recording an event never waits for the network; a failed post is dropped.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/stats/Stats.h"

namespace velmora {

struct CollectorOptions {
    std::string url;              // where events are posted
    long timeoutMs = 5000;        // for one post, connecting included
    std::size_t maxQueued = 256;  // events waiting beyond this are dropped
};

class CollectorStats final : public Stats {
public:
    explicit CollectorStats(CollectorOptions options);
    // Abandons events not yet sent and ends a post under way.
    ~CollectorStats() override;
    CollectorStats(const CollectorStats&) = delete;
    CollectorStats& operator=(const CollectorStats&) = delete;

    void customEvent(const std::string& name) override;
    void sighting(const Sighting& sighting) override;

private:
    void queue(std::string body);
    void run();
    void post(const std::string& body) const;

    CollectorOptions options_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::string> queue_;  // bodies to post
    bool stopping_ = false;
    std::atomic<bool> abort_{false};  // read by a post under way
    std::thread worker_;
};

}  // namespace velmora
