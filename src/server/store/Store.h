#pragma once
// What the server keeps: the enquiry outbox and the usage events. Two backends: SQLite in
// one file (the embedded default, one server) and PostgreSQL (several servers sharing
// the outbox and the statistics). Every method may be called from any thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contact/enquiry/Enquiry.h"

namespace velmora {

struct OutboxEntry {
    std::int64_t id = 0;
    Enquiry enquiry;
    int attempts = 0;             // sends tried before this one
    std::int64_t receivedAt = 0;  // unix seconds
    std::string key;              // the client's Idempotency-Key, or empty
};

struct OutboxState {
    std::int64_t waiting = 0;   // not sent yet
    std::int64_t retrying = 0;  // of those, tried at least once
    std::int64_t sent = 0;
    std::int64_t refused = 0;                        // by the mail server, for good
    std::optional<std::int64_t> oldestWaitingSince;  // unix seconds
    std::string lastError;                           // of the most recent failed try still waiting
};

struct DayCount {
    std::string day;  // YYYY-MM-DD, UTC
    std::string target;
    std::int64_t finds = 0;
};

struct TargetCount {
    std::string target;
    std::int64_t finds = 0;
};

class Store {
public:
    virtual ~Store() = default;

    // Stored durably (committed and synced) before it returns: the enquiry outlives a
    // kill of the server or a power cut. Returns its number. With the `key` of an enquiry
    // stored before (a client's repeat of a post whose answer it lost), nothing is stored
    // and that enquiry's number is returned.
    virtual std::int64_t addEnquiry(const Enquiry& enquiry, const std::string& client, const std::string& key) = 0;
    // The oldest enquiry that is due and not being sent, now held by `worker` for
    // `leaseSeconds`: no other worker gets it meanwhile, one that died lets it go when
    // the lease ends.
    virtual std::optional<OutboxEntry> claimEnquiry(const std::string& worker, int leaseSeconds) = 0;
    // The mail server took it: it is never sent again.
    virtual void markSent(std::int64_t id, const std::string& worker) = 0;
    // The try failed: due again in `retryAfterSeconds`.
    virtual void markFailed(std::int64_t id, const std::string& error, int retryAfterSeconds) = 0;
    // The mail server refused it for good: it is never tried again.
    virtual void markRefused(std::int64_t id, const std::string& error) = 0;
    virtual OutboxState outboxState() = 0;

    // Usage events by their names ("Card_Torvin Loaded"), received now, counted per name
    // per day: the statistics grow with days and names, never with events. A day holds at
    // most `namesPerDay` names; events of further names that day count as kOtherEvents.
    virtual void addEvents(const std::vector<std::string>& names, int namesPerDay) = 0;
    // Finds per target per day over the last `days` days, oldest first.
    virtual std::vector<DayCount> findsPerDay(int days) = 0;
    // The most found targets of the days kept, most first.
    virtual std::vector<TargetCount> topTargets(int limit) = 0;

    // Deletes enquiries sent more than `sentEnquiryDays` ago (names and addresses are kept
    // no longer than needed) and the statistics of days more than `statsDays` ago.
    virtual void forgetOlderThan(int sentEnquiryDays, int statsDays) = 0;

    // Throws when the database cannot be reached or written (for /readyz).
    virtual void check() = 0;
    // Free space on the database's disk, where the server can see it (SQLite's folder).
    [[nodiscard]] virtual std::optional<std::uint64_t> freeBytes() const { return std::nullopt; }
};

// What events of a day's names past its cap are counted as.
inline constexpr const char* kOtherEvents = "(other)";

// A batch's names with how often each came, in their first order.
std::vector<std::pair<std::string, std::int64_t>> countedNames(const std::vector<std::string>& names);

// "sqlite:PATH" (the folder is made) or "postgresql://..." / "postgres://..." with at most
// `poolSize` connections.
std::unique_ptr<Store> openStore(const std::string& url, int poolSize);

// The target an event is about: its name without the trailing " Loaded".
std::string targetOfEvent(const std::string& name);

}  // namespace velmora
