/*
 * Keeps enquiries as rows of `outbox` and usage events as daily counts in `stat_days`, all in one
 * SQLite file. An enquiry enters through addEnquiry, is leased by claimEnquiry, and ends in
 * markSent or markRefused, or comes round again after markFailed; forgetOlderThan finally deletes
 * it. Its state is not stored as such but follows from which of `sent_at`, `refused_at`,
 * `claimed_until` and `next_attempt_at` are set and how they compare with the clock. SQL runs
 * through Statement and execute, which turn SQLite's error codes into exceptions. The mutex of a
 * connection must be held for as long as a Statement on it lives.
 */
#include "server/store/SqliteStore.h"

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <ctime>
#include <filesystem>

#include "platform/core/Error.h"

namespace velmora {

namespace {

// One transaction, so that servers starting together on one file never meet halfway.
const char* const kSchema = R"(
BEGIN IMMEDIATE;
CREATE TABLE IF NOT EXISTS outbox (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT NOT NULL,
    email TEXT NOT NULL,
    message TEXT NOT NULL,
    client TEXT NOT NULL,
    received_at INTEGER NOT NULL,
    attempts INTEGER NOT NULL DEFAULT 0,
    next_attempt_at INTEGER NOT NULL,
    claimed_by TEXT,
    claimed_until INTEGER,
    sent_at INTEGER,
    sent_by TEXT,
    last_error TEXT
);
CREATE INDEX IF NOT EXISTS outbox_due ON outbox (next_attempt_at) WHERE sent_at IS NULL;
CREATE TABLE IF NOT EXISTS stat_days (
    day TEXT NOT NULL,
    name TEXT NOT NULL,
    target TEXT NOT NULL,
    finds INTEGER NOT NULL,
    PRIMARY KEY (day, name)
) WITHOUT ROWID;
-- Events kept one row each by earlier versions become their day's counts.
CREATE TABLE IF NOT EXISTS stat_events (name TEXT NOT NULL, target TEXT NOT NULL, day TEXT NOT NULL);
INSERT INTO stat_days (day, name, target, finds)
    SELECT day, name, target, COUNT(*) FROM stat_events WHERE true GROUP BY day, name
    ON CONFLICT (day, name) DO UPDATE SET finds = finds + excluded.finds;
DROP TABLE stat_events;
COMMIT;
)";

std::int64_t now() { return static_cast<std::int64_t>(std::time(nullptr)); }

// The UTC day as fixed-width text, year first, so that comparing two days as strings in SQL also
// compares them in time. 86400 gives "1970-01-02".
std::string dayOf(std::int64_t when) {
    const std::time_t t = static_cast<std::time_t>(when);
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

// One prepared statement, bound by position, finalised with the object.
class Statement {
public:
    // When preparing fails SQLite leaves `statement_` null, and the destructor does not run after
    // a throwing constructor, so nothing is left to finalise.
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) fail("preparing");
    }
    ~Statement() { sqlite3_finalize(statement_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Positions count from 1, while the columns read below count from 0. SQLITE_TRANSIENT has
    // SQLite copy the text at once, so a temporary such as the result of dayOf may be bound.
    Statement& bind(int at, const std::string& text) {
        sqlite3_bind_text(statement_, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int at, std::int64_t value) {
        sqlite3_bind_int64(statement_, at, value);
        return *this;
    }
    // True while there is a row to read.
    bool step() {
        const int result = sqlite3_step(statement_);
        if (result == SQLITE_ROW) return true;
        if (result != SQLITE_DONE) fail("running");
        return false;
    }
    // Needed before a statement is bound again: SQLite refuses new values on one that has been
    // stepped and not reset. Resetting alone keeps the old values, so they are cleared to NULL as
    // well.
    void reset() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    [[nodiscard]] std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
    [[nodiscard]] bool isNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }
    // NULL reads as an empty string, which is how an enquiry without a key comes back. The text is
    // fetched before its length because fetching may convert the value, and the length must be
    // that of the converted text.
    [[nodiscard]] std::string text(int column) const {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
        return data == nullptr ? std::string() : std::string(data, sqlite3_column_bytes(statement_, column));
    }

private:
    [[noreturn]] void fail(const char* what) const {
        throw Error(std::string("the database failed ") + what + " a statement: " + sqlite3_errmsg(db_));
    }
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

}  // namespace

namespace {
// Runs all the statements in `sql`, separated by semicolons, and stops at the first that fails.
// The message belongs to SQLite, so it is copied before it is freed and thrown.
void execute(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string why = error != nullptr ? error : "unknown error";
        sqlite3_free(error);
        throw Error("the database failed: " + why);
    }
}
}  // namespace

namespace {
// Refusals for good and clients' keys came later: older files get their columns.
void addLaterColumns(sqlite3* db) {
    const auto has = [db](const char* column) {
        Statement columns(db, "SELECT COUNT(*) FROM pragma_table_info('outbox') WHERE name = ?");
        columns.bind(1, std::string(column)).step();
        return columns.integer(0) > 0;
    };
    // The write lock is taken before the columns are looked up. Otherwise two processes could both
    // find a column missing, and the second ALTER TABLE would fail on a duplicate.
    execute(db, "BEGIN IMMEDIATE");
    try {
        if (!has("refused_at")) execute(db, "ALTER TABLE outbox ADD COLUMN refused_at INTEGER");
        if (!has("idempotency_key")) execute(db, "ALTER TABLE outbox ADD COLUMN idempotency_key TEXT");
        // The ON CONFLICT clause in commitGroup depends on this index and cannot be prepared
        // without it. A unique index lets NULL repeat, so enquiries without a key never collide.
        execute(db, "CREATE UNIQUE INDEX IF NOT EXISTS outbox_key ON outbox (idempotency_key)");
    } catch (...) {
        execute(db, "ROLLBACK");
        throw;
    }
    execute(db, "COMMIT");
}
}  // namespace

// On failure `connection.db` may still hold a handle, which the constructor closes. NOMUTEX means
// SQLite does not serialise calls on the connection itself: `connection.mutex` has to.
void SqliteStore::open(Connection& connection, const std::string& path, const char* synchronous) {
    if (sqlite3_open_v2(path.c_str(), &connection.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        const std::string why = connection.db != nullptr ? sqlite3_errmsg(connection.db) : "out of memory";
        throw Error("the database " + path + " cannot be opened: " + why);
    }
    sqlite3_busy_timeout(connection.db, 10000);
    // The log mode is remembered in the file, but `synchronous` belongs to the connection, which
    // is how the two connections can differ on one file.
    execute(connection.db, (std::string("PRAGMA journal_mode = WAL; PRAGMA synchronous = ") + synchronous).c_str());
    // The log keeps its file (and its size) when the server stops: a commit that writes
    // over the log's old pages syncs only those, while one that grows the file also syncs
    // the file system's journal, which waits on every other program's writes.
    int keep = 1;
    sqlite3_file_control(connection.db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
}

// The schema and the later columns are in place before the second connection opens. The destructor
// does not run if this throws, so both handles are closed here; closing a null one does nothing.
// `folder_` serves freeBytes: "data/a.db" gives "data", and a bare "a.db" gives ".".
SqliteStore::SqliteStore(const std::string& path) {
    const auto folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    folder_ = folder.empty() ? "." : folder.string();
    try {
        open(durable_, path, "FULL");
        execute(durable_.db, kSchema);
        addLaterColumns(durable_.db);
        open(relaxed_, path, "NORMAL");
    } catch (...) {
        sqlite3_close(durable_.db);
        sqlite3_close(relaxed_.db);
        throw;
    }
}

SqliteStore::~SqliteStore() {
    sqlite3_close(relaxed_.db);
    sqlite3_close(durable_.db);
}

// One caller commits for all who wait. Say A is committing when B and C arrive: both queue, and
// when A is done whichever wakes first takes both entries and commits them, while the other finds
// its own already done. `mine` lives on this stack and refers to the arguments, which holds
// because no caller returns before its entry is done.
std::int64_t SqliteStore::addEnquiry(const Enquiry& enquiry, const std::string& client, const std::string& key) {
    Pending mine{enquiry, client, key, 0, nullptr, false};
    std::unique_lock lock(groupMutex_);
    waiting_.push_back(&mine);
    groupDone_.wait(lock, [&] { return mine.done || !committing_; });
    if (!mine.done) {
        // No commit under way: this caller commits everyone waiting, itself included.
        committing_ = true;
        std::vector<Pending*> group;
        group.swap(waiting_);
        // Released during the commit, so that new callers can queue in `waiting_` for the next
        // group instead of blocking here.
        lock.unlock();
        commitGroup(group);
        lock.lock();
        // Set under the lock and only after the commit has filled in `id` or `error`. Once the
        // lock is released a waiter may return and its entry is gone, so no entry of another
        // caller is touched after that.
        for (Pending* pending : group) pending->done = true;
        committing_ = false;
        groupDone_.notify_all();
    }
    if (mine.error) std::rethrow_exception(mine.error);
    return mine.id;
}

// Failures of the database are not thrown but put in every entry, for addEnquiry to rethrow in
// each caller's own thread. It runs without `groupMutex_`, and `committing_` keeps a second group
// from starting meanwhile.
void SqliteStore::commitGroup(const std::vector<Pending*>& group) {
    std::scoped_lock lock(writing_, durable_.mutex);
    sqlite3* db = durable_.db;
    try {
        execute(db, "BEGIN IMMEDIATE");
        try {
            // A known key updates nothing but returns its enquiry's number.
            Statement insert(db,
                             "INSERT INTO outbox (name, email, message, client, received_at, next_attempt_at,"
                             " idempotency_key) VALUES (?, ?, ?, ?, ?, ?, NULLIF(?, ''))"
                             " ON CONFLICT (idempotency_key) DO UPDATE SET idempotency_key = excluded.idempotency_key"
                             " RETURNING id");
            const auto when = now();
            // Two entries with the same key in one group share a row: the second conflicts with
            // the row the first has just inserted and gets the same number. Both times are `when`,
            // so a new enquiry is due at once.
            for (Pending* pending : group) {
                const Enquiry& e = pending->enquiry;
                insert.bind(1, e.name).bind(2, e.email).bind(3, e.message).bind(4, pending->client).bind(5, when);
                insert.bind(6, when).bind(7, pending->key).step();
                pending->id = insert.integer(0);
                // The number comes with the first step; stepping on to the end completes the
                // insert and lets a late error throw.
                while (insert.step()) {
                }
                insert.reset();
            }
            execute(db, "COMMIT");
        } catch (...) {
            // Its result is ignored on purpose: after some errors SQLite has already rolled back,
            // and a failing ROLLBACK must not replace the error that started this. Numbers already
            // handed to entries do not matter, as addEnquiry looks at `error` first.
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        // Nothing of the group is stored: each of them hears so.
        for (Pending* pending : group) pending->error = std::current_exception();
    }
}

// Returns nothing when no enquiry is due. A lease of 60 taken at 1000 runs until 1060: a claim at
// 1060 still passes the row over, one at 1061 takes it. `attempts` is left alone here and rises
// only when a result is marked, so a worker that dies does not use up a try.
std::optional<OutboxEntry> SqliteStore::claimEnquiry(const std::string& worker, int leaseSeconds) {
    std::scoped_lock lock(writing_, relaxed_.mutex);
    sqlite3* db = relaxed_.db;
    const auto when = now();
    // One statement: choosing and taking the row cannot be split by another process.
    Statement claim(db,
                    "UPDATE outbox SET claimed_by = ?, claimed_until = ? WHERE id = ("
                    "  SELECT id FROM outbox WHERE sent_at IS NULL AND refused_at IS NULL AND next_attempt_at <= ?"
                    "  AND (claimed_until IS NULL OR claimed_until < ?) ORDER BY id LIMIT 1)"
                    " RETURNING id, name, email, message, attempts, received_at, idempotency_key");
    claim.bind(1, worker).bind(2, when + leaseSeconds).bind(3, when).bind(4, when);
    if (!claim.step()) return std::nullopt;
    OutboxEntry entry{claim.integer(0),
                      {claim.text(1), claim.text(2), claim.text(3)},
                      static_cast<int>(claim.integer(4)),
                      claim.integer(5),
                      claim.text(6)};
    // Outside a transaction the update commits when its statement finishes, so running it to the
    // end makes a failed commit throw before the entry is handed out. The columns were copied into
    // `entry` first, because stepping invalidates them.
    while (claim.step()) {
    }
    return entry;
}

// Uses the synced connection because a lost mark would leave the enquiry due, and it would be
// mailed a second time. A repeated call changes nothing: the first time and worker stand.
void SqliteStore::markSent(std::int64_t id, const std::string& worker) {
    std::scoped_lock lock(writing_, durable_.mutex);
    sqlite3* db = durable_.db;
    Statement sent(db,
                   "UPDATE outbox SET sent_at = ?, sent_by = ?, claimed_by = NULL, claimed_until = NULL,"
                   " attempts = attempts + 1, last_error = NULL WHERE id = ? AND sent_at IS NULL");
    sent.bind(1, now()).bind(2, worker).bind(3, id);
    sent.step();
}

// `sent_at` stays NULL; it is `refused_at` that hides the row from claimEnquiry and starts its
// time towards deletion in forgetOlderThan.
void SqliteStore::markRefused(std::int64_t id, const std::string& error) {
    std::scoped_lock lock(writing_, relaxed_.mutex);
    sqlite3* db = relaxed_.db;
    Statement refused(db,
                      "UPDATE outbox SET attempts = attempts + 1, last_error = ?, refused_at = ?,"
                      " claimed_by = NULL, claimed_until = NULL WHERE id = ? AND sent_at IS NULL");
    refused.bind(1, error).bind(2, now()).bind(3, id);
    refused.step();
}

// The claim is dropped together with setting the new time, so that the delay alone decides when
// the row is due. A failure at 1000 with a delay of 300 makes it due from 1300, even if the lease
// would have run longer.
void SqliteStore::markFailed(std::int64_t id, const std::string& error, int retryAfterSeconds) {
    std::scoped_lock lock(writing_, relaxed_.mutex);
    sqlite3* db = relaxed_.db;
    Statement failed(db,
                     "UPDATE outbox SET attempts = attempts + 1, last_error = ?, next_attempt_at = ?,"
                     " claimed_by = NULL, claimed_until = NULL WHERE id = ? AND sent_at IS NULL");
    failed.bind(1, error).bind(2, now() + retryAfterSeconds).bind(3, id);
    failed.step();
}

// Takes no `writing_`: with a write-ahead log readers do not wait for a writer, so a synced commit
// on the other connection does not hold this up.
OutboxState SqliteStore::outboxState() {
    std::lock_guard lock(relaxed_.mutex);
    sqlite3* db = relaxed_.db;
    OutboxState state;
    Statement counts(db,
                     "SELECT COUNT(*) FILTER (WHERE sent_at IS NULL AND refused_at IS NULL),"
                     " COUNT(*) FILTER (WHERE sent_at IS NULL AND refused_at IS NULL AND attempts > 0),"
                     " COUNT(*) FILTER (WHERE sent_at IS NOT NULL),"
                     " MIN(received_at) FILTER (WHERE sent_at IS NULL AND refused_at IS NULL),"
                     " COUNT(*) FILTER (WHERE refused_at IS NOT NULL) FROM outbox");
    counts.step();
    state.waiting = counts.integer(0);
    state.retrying = counts.integer(1);
    state.sent = counts.integer(2);
    // MIN over no rows is NULL, which would read as 0, a time in 1970; the optional stays empty
    // instead.
    if (!counts.isNull(3)) state.oldestWaitingSince = counts.integer(3);
    state.refused = counts.integer(4);
    Statement error(db,
                    "SELECT last_error FROM outbox WHERE sent_at IS NULL AND last_error IS NOT NULL"
                    " AND refused_at IS NULL"
                    " ORDER BY next_attempt_at DESC LIMIT 1");
    if (error.step()) state.lastError = error.text(0);
    return state;
}

// The batch is one transaction, counted whole or not at all. Names that already have a row today
// are added to even when the day is full; only new names need room. With a cap of 2 and one name
// stored, new names A and B arrive: A takes the second place, and B's count goes to kOtherEvents.
void SqliteStore::addEvents(const std::vector<std::string>& names, int namesPerDay) {
    std::scoped_lock lock(writing_, relaxed_.mutex);
    sqlite3* db = relaxed_.db;
    const std::string day = dayOf(now());
    execute(db, "BEGIN IMMEDIATE");
    try {
        Statement known(db, "UPDATE stat_days SET finds = finds + ? WHERE day = ? AND name = ?");
        Statement named(db, "SELECT COUNT(*) FROM stat_days WHERE day = ?");
        named.bind(1, day).step();
        std::int64_t dayNames = named.integer(0);
        Statement add(db,
                      "INSERT INTO stat_days (day, name, target, finds) VALUES (?, ?, ?, ?)"
                      " ON CONFLICT (day, name) DO UPDATE SET finds = finds + excluded.finds");
        for (const auto& [name, count] : countedNames(names)) {
            known.bind(1, count).bind(2, day).bind(3, name).step();
            known.reset();
            // No row changed means the name has none today, so it goes on to the insert below.
            if (sqlite3_changes(db) > 0) continue;
            const bool room = dayNames < namesPerDay;
            dayNames += room ? 1 : 0;
            const std::string counted = room ? name : kOtherEvents;
            add.bind(1, day).bind(2, counted).bind(3, room ? targetOfEvent(name) : counted).bind(4, count).step();
            add.reset();
        }
        execute(db, "COMMIT");
    } catch (...) {
        execute(db, "ROLLBACK");
        throw;
    }
}

// Today is one of the days, hence `days - 1`: 7 reaches back six days. A day without events yields
// no row. The product is widened first, as an int would overflow from 24856 days on.
std::vector<DayCount> SqliteStore::findsPerDay(int days) {
    std::lock_guard lock(relaxed_.mutex);
    sqlite3* db = relaxed_.db;
    Statement query(db,
                    "SELECT day, target, SUM(finds) FROM stat_days WHERE day >= ? GROUP BY day, target"
                    " ORDER BY day, target");
    query.bind(1, dayOf(now() - static_cast<std::int64_t>(days - 1) * 86400));
    std::vector<DayCount> rows;
    while (query.step()) rows.push_back({query.text(0), query.text(1), query.integer(2)});
    return rows;
}

// Equal totals are ordered by target, so the result is stable. SQLite takes a negative LIMIT as no
// limit.
std::vector<TargetCount> SqliteStore::topTargets(int limit) {
    std::lock_guard lock(relaxed_.mutex);
    sqlite3* db = relaxed_.db;
    Statement query(db,
                    "SELECT target, SUM(finds) AS total FROM stat_days GROUP BY target"
                    " ORDER BY total DESC, target LIMIT ?");
    query.bind(1, static_cast<std::int64_t>(limit));
    std::vector<TargetCount> rows;
    while (query.step()) rows.push_back({query.text(0), query.integer(1)});
    return rows;
}

// A comparison with NULL is never true, so an enquiry neither sent nor refused is kept however old
// it is. The two deletes commit separately. Today's statistics and those of the `statsDays` days
// before it stay.
void SqliteStore::forgetOlderThan(int sentEnquiryDays, int statsDays) {
    std::scoped_lock lock(writing_, relaxed_.mutex);
    sqlite3* db = relaxed_.db;
    Statement enquiries(db, "DELETE FROM outbox WHERE sent_at < ?1 OR refused_at < ?1");
    enquiries.bind(1, now() - static_cast<std::int64_t>(sentEnquiryDays) * 86400).step();
    Statement days(db, "DELETE FROM stat_days WHERE day < ?");
    days.bind(1, dayOf(now() - static_cast<std::int64_t>(statsDays) * 86400)).step();
}

void backupSqlite(const std::string& url, const std::string& file) {
    if (!url.starts_with("sqlite:")) throw Error("backup copies SQLite databases; back PostgreSQL up with pg_dump");
    sqlite3* from = nullptr;
    sqlite3* to = nullptr;
    const auto close = [&] {
        sqlite3_close(from);
        sqlite3_close(to);
    };
    // The 7 skips "sqlite:". The source is opened without the create flag, so a mistyped path
    // fails instead of yielding an empty backup; the target is created if need be.
    if (sqlite3_open_v2(url.substr(7).c_str(), &from, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
        sqlite3_open(file.c_str(), &to) != SQLITE_OK) {
        // `to` is still null if the source failed to open, so the message is taken from the
        // connection that failed.
        const std::string why = from != nullptr ? sqlite3_errmsg(to != nullptr ? to : from) : "out of memory";
        close();
        throw Error("the backup cannot begin: " + why);
    }
    sqlite3_busy_timeout(from, 10000);
    sqlite3_backup* copy = sqlite3_backup_init(to, "main", from, "main");
    // All pages in one step: a copy in steps starts again whenever a server writes.
    const int stepped = copy == nullptr ? SQLITE_ERROR : sqlite3_backup_step(copy, -1);
    // Finishing a null copy does nothing. Errors of the copy are left on the target connection, so
    // the message is read after this and before the close that would free it.
    sqlite3_backup_finish(copy);
    const std::string why = sqlite3_errmsg(to);
    close();
    if (stepped != SQLITE_DONE) throw Error("the backup failed: " + why);
}

// Waits its turn behind this process's writes, then up to the busy timeout for another process. If
// the lock cannot be had, execute stops at BEGIN and throws, and there is nothing to roll back.
void SqliteStore::check() {
    // Taking the write lock and letting it go proves the file writable, writing nothing.
    std::scoped_lock lock(writing_, relaxed_.mutex);
    execute(relaxed_.db, "BEGIN IMMEDIATE; ROLLBACK");
}

// Counts the blocks open to ordinary users, not those reserved for root: 1000 blocks of 4096 bytes
// give 4096000. It needs no lock, since `folder_` does not change after construction.
std::optional<std::uint64_t> SqliteStore::freeBytes() const {
    struct statvfs disk {};
    if (::statvfs(folder_.c_str(), &disk) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize;
}

}  // namespace velmora
