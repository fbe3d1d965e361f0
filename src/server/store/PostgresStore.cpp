/*
 * Keeps the enquiry outbox and the daily event counts in PostgreSQL. Each operation passes a
 * lambda to withConnection, which borrows a pooled connection, runs the lambda and gives the
 * connection back. An enquiry is added, claimed by a worker for a limited time, then marked sent,
 * refused or failed, and a failed one becomes due again later. Times come from the database's
 * clock, so servers sharing it agree on what is due. mutex_ guards the pool, where open_ counts
 * idle, lent and just opening connections.
 */
#include "server/store/PostgresStore.h"

#include <pqxx/pqxx>

#include "platform/core/Error.h"

namespace velmora {

namespace {

// Creating the tables takes a lock of its own, so servers starting together do not race.
const char* const kSchema = R"(
SELECT pg_advisory_xact_lock(81524);
CREATE TABLE IF NOT EXISTS outbox (
    id BIGSERIAL PRIMARY KEY,
    name TEXT NOT NULL,
    email TEXT NOT NULL,
    message TEXT NOT NULL,
    client TEXT NOT NULL,
    received_at BIGINT NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    next_attempt_at BIGINT NOT NULL,
    claimed_by TEXT,
    claimed_until BIGINT,
    sent_at BIGINT,
    sent_by TEXT,
    last_error TEXT
);
CREATE INDEX IF NOT EXISTS outbox_due ON outbox (next_attempt_at) WHERE sent_at IS NULL;
ALTER TABLE outbox ADD COLUMN IF NOT EXISTS refused_at BIGINT;
ALTER TABLE outbox ADD COLUMN IF NOT EXISTS idempotency_key TEXT;
CREATE UNIQUE INDEX IF NOT EXISTS outbox_key ON outbox (idempotency_key);
CREATE TABLE IF NOT EXISTS stat_days (
    day TEXT NOT NULL,
    name TEXT NOT NULL,
    target TEXT NOT NULL,
    finds BIGINT NOT NULL,
    PRIMARY KEY (day, name)
);
-- Events kept one row each by earlier versions become their day's counts.
CREATE TABLE IF NOT EXISTS stat_events (name TEXT NOT NULL, target TEXT NOT NULL, day TEXT NOT NULL);
INSERT INTO stat_days (day, name, target, finds)
    SELECT day, name, MIN(target), COUNT(*) FROM stat_events GROUP BY day, name
    ON CONFLICT (day, name) DO UPDATE SET finds = stat_days.finds + excluded.finds;
DROP TABLE stat_events;
)";

// Unix time in whole seconds. PostgreSQL's now() is the start of the transaction, so every use
// within one transaction gives the same value.
constexpr const char* kNow = "extract(epoch from now())::bigint";

// Replaces each uppercase NOW in a statement's text; now() in lowercase stays, and the inserted
// text holds no NOW, so the loop ends. Values travel as parameters and are not touched, so a
// message containing NOW is stored as written.
std::string sql(std::string text) {
    for (auto at = text.find("NOW"); at != std::string::npos; at = text.find("NOW", at)) text.replace(at, 3, kNow);
    return text;
}

}  // namespace

struct PostgresStore::Connection {
    explicit Connection(const std::string& url) : link(url) {}
    pqxx::connection link;
};

// An idle connection, or a new one while the pool has room; else waits for one.
std::unique_ptr<PostgresStore::Connection> PostgresStore::acquire() {
    std::unique_lock lock(mutex_);
    // Waits up to ten seconds for an idle connection or a free place. With a pool size below 1
    // there would be neither, and each call would end in this error.
    if (!returned_.wait_for(lock, std::chrono::seconds(10), [this] { return !idle_.empty() || open_ < poolSize_; })) {
        throw Error("the database is busy: every connection of the pool stayed in use");
    }
    if (!idle_.empty()) {
        auto connection = std::move(idle_.back());
        idle_.pop_back();
        return connection;
    }
    // The place is taken before the lock is let go, so threads opening connections at once cannot
    // exceed poolSize_. Connecting can be slow and therefore happens unlocked.
    ++open_;
    lock.unlock();
    try {
        return std::make_unique<Connection>(url_);
    } catch (const std::exception& e) {
        // Gives the reserved place back and wakes a waiter; otherwise each failed attempt would
        // shrink the pool for good.
        release(nullptr, false);
        throw Error(std::string("the database cannot be reached: ") + e.what());
    }
}

// With `keep` false, a null connection or a closed link, the place is freed instead of the
// connection being stored. The dropped connection closes after the lock is released, so others do
// not wait for that.
void PostgresStore::release(std::unique_ptr<Connection> connection, bool keep) {
    {
        std::lock_guard lock(mutex_);
        if (keep && connection && connection->link.is_open()) {
            idle_.push_back(std::move(connection));
        } else {
            --open_;
        }
    }
    returned_.notify_one();
}

// Runs `work` on a pooled connection and gives it back. A broken one takes the idle ones
// with it (after a restart of the database they are all stale) and the work is tried once
// more on a new connection: what broke never committed. Database errors become the app's
// Error, without the URL's password.
template <typename Work>
auto PostgresStore::withConnection(Work&& work) {
    // The work may run twice, so a lambda must build its result afresh and change nothing outside
    // the database. acquire stands outside the try: its errors go straight to the caller without a
    // second attempt.
    for (int attempt = 1;; ++attempt) {
        std::unique_ptr<Connection> connection = acquire();
        try {
            // The result is held in a variable, so every lambda must return something; those with
            // nothing to report return 0. Its transaction object is gone by the time the
            // connection is released, and an uncommitted one has been rolled back.
            auto result = work(connection->link);
            release(std::move(connection), true);
            // broken_connection is itself a pqxx::failure, so it has to be caught first, or a lost
            // connection would be treated as a failed statement and not retried.
            return result;
        } catch (const pqxx::broken_connection& e) {
            release(std::move(connection), false);
            std::vector<std::unique_ptr<Connection>> stale;
            {
                // release has already taken off the broken connection, so only the idle ones are
                // subtracted: with one broken and three idle, open_ goes from 4 to 3 and then to
                // 0. Several places come free at once, hence notify_all.
                std::lock_guard lock(mutex_);
                stale.swap(idle_);
                open_ -= static_cast<int>(stale.size());
            }
            returned_.notify_all();
            if (attempt == 1) continue;
            throw Error(std::string("the database cannot be reached: ") + e.what());
        } catch (const pqxx::failure& e) {
            // A failed statement leaves the connection usable, so it goes back to the pool.
            release(std::move(connection), true);
            throw Error(std::string("the database failed: ") + e.what());
        }
    }
}

// Connects at once and brings the tables up to date, so an unreachable database makes construction
// throw.
PostgresStore::PostgresStore(std::string url, int poolSize) : url_(std::move(url)), poolSize_(poolSize) {
    withConnection([](pqxx::connection& c) {
        // One transaction for the whole schema: the advisory lock lasts until the commit, and the
        // old events are added and their table dropped together, so a later start cannot add them
        // again.
        pqxx::work w(c);
        w.exec(kSchema);
        w.commit();
        return 0;
    });
}

// Defined here because destroying the pooled connections needs the complete Connection type.
PostgresStore::~PostgresStore() = default;

// An empty key is stored as NULL, and NULLs do not conflict in a unique index, so enquiries
// without a key each get a row. For a known key the first enquiry's text stays. DO NOTHING would
// return no row, and reading r[0][0] needs one.
std::int64_t PostgresStore::addEnquiry(const Enquiry& enquiry, const std::string& client, const std::string& key) {
    return withConnection([&](pqxx::connection& c) {
        pqxx::work w(c);
        // A known key updates nothing but returns its enquiry's number.
        const pqxx::result r = w.exec_params(
            sql("INSERT INTO outbox (name, email, message, client, received_at, next_attempt_at, idempotency_key)"
                " VALUES ($1, $2, $3, $4, NOW, NOW, NULLIF($5, ''))"
                " ON CONFLICT (idempotency_key) DO UPDATE SET idempotency_key = excluded.idempotency_key"
                " RETURNING id"),
            enquiry.name, enquiry.email, enquiry.message, client, key);
        w.commit();  // synchronous_commit: on return the row is on disk
        return r[0][0].as<std::int64_t>();
    });
}

// Takes the due enquiry with the lowest id. SKIP LOCKED lets workers asking at once get different
// rows instead of waiting for each other. If a worker stops midway its claim runs out: taken at
// 1000 for 60 seconds, the row can be claimed again from 1061. attempts is not raised here but
// when the outcome is marked.
std::optional<OutboxEntry> PostgresStore::claimEnquiry(const std::string& worker, int leaseSeconds) {
    return withConnection([&](pqxx::connection& c) -> std::optional<OutboxEntry> {
        pqxx::work w(c);
        const pqxx::result r = w.exec_params(
            sql("UPDATE outbox SET claimed_by = $1, claimed_until = NOW + $2 WHERE id = ("
                "  SELECT id FROM outbox WHERE sent_at IS NULL AND refused_at IS NULL AND next_attempt_at <= NOW"
                "  AND (claimed_until IS NULL OR claimed_until < NOW)"
                "  ORDER BY id LIMIT 1 FOR UPDATE SKIP LOCKED)"
                " RETURNING id, name, email, message, attempts, received_at, COALESCE(idempotency_key, '')"),
            worker, leaseSeconds);
        w.commit();
        if (r.empty()) return std::nullopt;
        // The column numbers follow the RETURNING list; columns 1 to 3 fill the enquiry itself.
        return OutboxEntry{r[0][0].as<std::int64_t>(),
                           {r[0][1].as<std::string>(), r[0][2].as<std::string>(), r[0][3].as<std::string>()},
                           r[0][4].as<int>(),
                           r[0][5].as<std::int64_t>(),
                           r[0][6].as<std::string>()};
    });
}

// A second call changes nothing, because sent_at is then set. The claim's holder is not compared,
// so a send is recorded even if its claim has run out meanwhile.
void PostgresStore::markSent(std::int64_t id, const std::string& worker) {
    withConnection([&](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec_params(sql("UPDATE outbox SET sent_at = NOW, sent_by = $1, claimed_by = NULL, claimed_until = NULL,"
                          " attempts = attempts + 1, last_error = NULL WHERE id = $2 AND sent_at IS NULL"),
                      worker, id);
        w.commit();
        return 0;
    });
}

// Setting refused_at takes the enquiry out of claimEnquiry's choice for good, while its row and
// error stay until forgetOlderThan removes them.
void PostgresStore::markRefused(std::int64_t id, const std::string& error) {
    withConnection([&](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec_params(sql("UPDATE outbox SET attempts = attempts + 1, last_error = $1, refused_at = NOW,"
                          " claimed_by = NULL, claimed_until = NULL WHERE id = $2 AND sent_at IS NULL"),
                      error, id);
        w.commit();
        return 0;
    });
}

// Frees the claim and moves the due time: failing at 1000 with a delay of 300, the enquiry can be
// claimed by any worker from 1300. The raised attempts makes outboxState count it as retrying.
void PostgresStore::markFailed(std::int64_t id, const std::string& error, int retryAfterSeconds) {
    withConnection([&](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec_params(sql("UPDATE outbox SET attempts = attempts + 1, last_error = $1, next_attempt_at = NOW + $2,"
                          " claimed_by = NULL, claimed_until = NULL WHERE id = $3 AND sent_at IS NULL"),
                      error, retryAfterSeconds, id);
        w.commit();
        return 0;
    });
}

OutboxState PostgresStore::outboxState() {
    return withConnection([](pqxx::connection& c) {
        pqxx::read_transaction r(c);
        const pqxx::result counts = r.exec(
            "SELECT COUNT(*) FILTER (WHERE sent_at IS NULL AND refused_at IS NULL),"
            " COUNT(*) FILTER (WHERE sent_at IS NULL AND refused_at IS NULL AND attempts > 0),"
            " COUNT(*) FILTER (WHERE sent_at IS NOT NULL),"
            " MIN(received_at) FILTER (WHERE sent_at IS NULL AND refused_at IS NULL),"
            " COUNT(*) FILTER (WHERE refused_at IS NOT NULL) FROM outbox");
        OutboxState state;
        state.waiting = counts[0][0].as<std::int64_t>();
        state.retrying = counts[0][1].as<std::int64_t>();
        state.sent = counts[0][2].as<std::int64_t>();
        // MIN over no rows is NULL, so the field stays unset when nothing is waiting.
        if (!counts[0][3].is_null()) state.oldestWaitingSince = counts[0][3].as<std::int64_t>();
        state.refused = counts[0][4].as<std::int64_t>();
        // Picks the error of the waiting enquiry whose next attempt lies furthest ahead, which
        // need not be the one that failed last.
        const pqxx::result error = r.exec(
            "SELECT last_error FROM outbox WHERE sent_at IS NULL AND refused_at IS NULL AND last_error IS NOT NULL"
            " ORDER BY next_attempt_at DESC LIMIT 1");
        if (!error.empty()) state.lastError = error[0][0].as<std::string>();
        return state;
    });
}

// Runs as one transaction, so a batch is counted whole or not at all. The day comes from the
// database in UTC, so servers whose clocks differ still add to the same rows.
void PostgresStore::addEvents(const std::vector<std::string>& names, int namesPerDay) {
    withConnection([&](pqxx::connection& c) {
        pqxx::work w(c);
        const std::string day =
            w.exec("SELECT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD')")[0][0].as<std::string>();
        // Servers adding a day's first names at once may pass the cap by a few: it bounds
        // the table, it need not be exact.
        std::int64_t dayNames =
            w.exec_params("SELECT COUNT(*) FROM stat_days WHERE day = $1", day)[0][0].as<std::int64_t>();
        // Tries the update first: a name already known today keeps counting even when the day's
        // cap is reached.
        for (const auto& [name, count] : countedNames(names)) {
            const pqxx::result known =
                w.exec_params("UPDATE stat_days SET finds = finds + $1 WHERE day = $2 AND name = $3", count, day, name);
            if (known.affected_rows() > 0) continue;
            // With a cap of 500 and 499 names present, the first new name gets its own row and the
            // next one goes to kOtherEvents, which is also its own target.
            const bool room = dayNames < namesPerDay;
            dayNames += room ? 1 : 0;
            const std::string counted = room ? name : kOtherEvents;
            // The conflict clause is needed because the row for kOtherEvents may exist already,
            // and another server may have added the same name since the update above.
            w.exec_params(
                "INSERT INTO stat_days (day, name, target, finds) VALUES ($1, $2, $3, $4)"
                " ON CONFLICT (day, name) DO UPDATE SET finds = stat_days.finds + excluded.finds",
                day, counted, room ? targetOfEvent(name) : counted, count);
        }
        w.commit();
        return 0;
    });
}

// Today is one of the `days`, hence days - 1: 14 reaches back 13 days, the same range findsChart
// draws. Comparing days as text works because YYYY-MM-DD sorts by date. Several names can share a
// target, so their finds are summed.
std::vector<DayCount> PostgresStore::findsPerDay(int days) {
    return withConnection([&](pqxx::connection& c) {
        pqxx::read_transaction r(c);
        const pqxx::result rows = r.exec_params(
            "SELECT day, target, SUM(finds)::bigint FROM stat_days"
            " WHERE day >= to_char((now() AT TIME ZONE 'UTC') - make_interval(days => $1), 'YYYY-MM-DD')"
            " GROUP BY day, target ORDER BY day, target",
            days - 1);
        std::vector<DayCount> out;
        for (const auto& row : rows) {
            out.push_back({row[0].as<std::string>(), row[1].as<std::string>(), row[2].as<std::int64_t>()});
        }
        return out;
    });
}

// Sums over every day still stored, not just the chart's range, so forgetOlderThan also shapes
// this list. Equal totals are ordered by name to keep the list steady.
std::vector<TargetCount> PostgresStore::topTargets(int limit) {
    return withConnection([&](pqxx::connection& c) {
        pqxx::read_transaction r(c);
        const pqxx::result rows = r.exec_params(
            "SELECT target, SUM(finds)::bigint AS total FROM stat_days GROUP BY target ORDER BY total DESC, target"
            " LIMIT $1",
            limit);
        std::vector<TargetCount> out;
        for (const auto& row : rows) out.push_back({row[0].as<std::string>(), row[1].as<std::int64_t>()});
        return out;
    });
}

// An enquiry neither sent nor refused has NULL in both columns; comparing NULL is not true, so it
// is kept however old it is. For statistics, statsDays = 30 keeps today and the 30 days before it.
void PostgresStore::forgetOlderThan(int sentEnquiryDays, int statsDays) {
    withConnection([&](pqxx::connection& c) {
        pqxx::work w(c);
        w.exec_params(sql("DELETE FROM outbox WHERE sent_at < NOW - $1::bigint * 86400"
                          " OR refused_at < NOW - $1::bigint * 86400"),
                      sentEnquiryDays);
        w.exec_params(
            "DELETE FROM stat_days WHERE day < to_char((now() AT TIME ZONE 'UTC') -"
            " make_interval(days => $1), 'YYYY-MM-DD')",
            statsDays);
        w.commit();
        return 0;
    });
}

// Returns normally when the database answers and throws Error otherwise. It borrows from the same
// pool, so a pool in full use can fail it too. A single SELECT needs no transaction around it.
void PostgresStore::check() {
    withConnection([](pqxx::connection& c) {
        pqxx::nontransaction n(c);
        n.exec("SELECT 1");
        return 0;
    });
}

}  // namespace velmora
