#pragma once
// The store in one SQLite file with a write-ahead log; several processes may share it. Two
// connections, each behind a lock: what must survive a crash (a new enquiry, an enquiry
// marked sent) goes through one whose every commit is synced to disk before it returns;
// the rest (claims, failed tries, statistics, reads), which a crash may lose at no harm,
// through one that syncs only at checkpoints, so it never waits on the disk.
// Enquiries that arrive while a sync is under way wait for it and then go in together, in
// one transaction with one sync.
#include <condition_variable>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "server/store/Store.h"

struct sqlite3;

namespace velmora {

class SqliteStore final : public Store {
public:
    explicit SqliteStore(const std::string& path);
    ~SqliteStore() override;
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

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
    [[nodiscard]] std::optional<std::uint64_t> freeBytes() const override;

private:
    struct Connection {
        sqlite3* db = nullptr;
        std::mutex mutex;
    };
    // An enquiry waiting for its group's commit.
    struct Pending {
        const Enquiry& enquiry;
        const std::string& client;
        const std::string& key;
        std::int64_t id = 0;
        std::exception_ptr error;
        bool done = false;
    };
    static void open(Connection& connection, const std::string& path, const char* synchronous);
    void commitGroup(const std::vector<Pending*>& group);

    std::string folder_;
    Connection durable_;
    Connection relaxed_;

    std::mutex groupMutex_;
    std::condition_variable groupDone_;
    std::vector<Pending*> waiting_;
    bool committing_ = false;

    // Held by every write, on either connection: the two never meet at SQLite's write
    // lock, whose busy wait sleeps in steps of up to 100 ms.
    std::mutex writing_;
};

// Copies the database of "sqlite:PATH" to `file` with SQLite's online backup, whatever
// servers are writing meanwhile: the copy holds every commit (the write-ahead log's too)
// up to one moment. PostgreSQL is backed up with pg_dump instead.
void backupSqlite(const std::string& url, const std::string& file);

}  // namespace velmora
