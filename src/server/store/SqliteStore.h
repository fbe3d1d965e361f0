#pragma once
// The store in one SQLite file: write-ahead log, every commit synced to disk before it
// returns. One connection behind a lock; several processes may share the file.
#include <mutex>
#include <string>

#include "server/store/Store.h"

struct sqlite3;

namespace velmora {

class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    std::int64_t addEnquiry(const Enquiry& enquiry, const std::string& client) override;
    std::optional<OutboxEntry> claimEnquiry(const std::string& worker, int leaseSeconds) override;
    void markSent(std::int64_t id, const std::string& worker) override;
    void markFailed(std::int64_t id, const std::string& error, int retryAfterSeconds) override;
    OutboxState outboxState() override;
    void addEvents(const std::vector<std::string>& names) override;
    std::vector<DayCount> findsPerDay(int days) override;
    std::vector<TargetCount> topTargets(int limit) override;
    void check() override;

private:
    void execute(const char* sql);

    sqlite3* db_ = nullptr;
    std::mutex mutex_;
};

}  // namespace velmora
