#pragma once
// The store in PostgreSQL, for several servers at once: each claims outbox rows with
// FOR UPDATE SKIP LOCKED, so two servers never take the same enquiry. A small pool of
// connections serves the request threads and the sending worker.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/Store.h"

namespace velmora {

class PostgresStore final : public Store {
public:
    explicit PostgresStore(std::string url);
    ~PostgresStore() override;
    PostgresStore(const PostgresStore&) = delete;
    PostgresStore& operator=(const PostgresStore&) = delete;

    std::int64_t addEnquiry(const Enquiry& enquiry, const std::string& client) override;
    std::optional<OutboxEntry> claimEnquiry(const std::string& worker, int leaseSeconds) override;
    void markSent(std::int64_t id, const std::string& worker) override;
    void markFailed(std::int64_t id, const std::string& error, int retryAfterSeconds) override;
    OutboxState outboxState() override;
    void addEvents(const std::vector<std::string>& names, int namesPerDay) override;
    std::vector<DayCount> findsPerDay(int days) override;
    std::vector<TargetCount> topTargets(int limit) override;
    void forgetOlderThan(int sentEnquiryDays, int statsDays) override;
    void check() override;

private:
    template <typename Work>
    auto withConnection(Work&& work);

    std::string url_;
    std::mutex mutex_;
    struct Connection;  // one pqxx connection
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace velmora
