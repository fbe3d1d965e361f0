#pragma once
// The store in PostgreSQL, for several servers at once: each claims outbox rows with
// FOR UPDATE SKIP LOCKED, so two servers never take the same enquiry. A pool of at most
// `poolSize` connections serves the request threads and the sending worker (the rest
// wait their turn), so servers together stay under the database's max_connections; a
// broken connection (the database restarted) is dropped with the idle ones and the work
// tried once more on a new one.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/Store.h"

namespace velmora {

class PostgresStore final : public Store {
public:
    PostgresStore(std::string url, int poolSize);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    std::int64_t addEnquiry(const Enquiry& enquiry, const std::string& client, const std::string& key) override;
    std::optional<OutboxEntry> claimEnquiry(const std::string& worker, int leaseSeconds) override;
    void markSent(std::int64_t id, const std::string& worker) override;
    void markFailed(std::int64_t id, const std::string& error, int retryAfterSeconds) override;
    void markRefused(std::int64_t id, const std::string& error) override;
    OutboxState outboxState() override;
    void addEvents(const std::vector<std::string>& names, int namesPerDay) override;
    std::vector<DayCount> findsPerDay(int days) override;
    std::vector<TargetCount> topTargets(int limit) override;
    void forgetOlderThan(int sentEnquiryDays, int statsDays) override;
    void check() override;

private:
    struct Connection;  // one pqxx connection
    template <typename Work>
    auto withConnection(Work&& work);
    std::unique_ptr<Connection> acquire();
    void release(std::unique_ptr<Connection> connection, bool keep);

    std::string url_;
    int poolSize_;
    std::mutex mutex_;
    std::condition_variable returned_;
    int open_ = 0;  // idle and in use
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace velmora
