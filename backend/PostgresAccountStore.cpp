/*
 * Stores accounts, sessions, rate-limit buckets and speech clips in PostgreSQL through a small
 * pool of libpq connections. The constructor opens the pool; Migrate then brings the schema up to
 * date, prepares the statements on the pooled connections and sets `prepared_`, without which the
 * data operations report failure. An operation borrows a connection through a Lease, has
 * EnsureHealthy repair or replace it, runs a prepared statement by name and turns the result into
 * a plain value. Whether a statement is repeated after a lost connection depends on whether
 * running it twice leaves the same data. The pool's lists are shared between threads under
 * `mutex_`.
 */
#include "backend/PostgresAccountStore.hpp"

#include <libpq-fe.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <thread>

#include "core/Log.hpp"

namespace orv {
namespace {

// Entry i takes a database from version i to i+1, and the array's size is the newest version. A
// database that has passed an entry never runs it again, so changes to the schema belong in a new
// entry at the end. In the last one the order matters: PostgreSQL sorts NaN above other numbers,
// so NaN money has to become 0 before the upper cap is applied, or it would become the cap. The
// level columns test for NaN first for the same reason.
constexpr std::array<const char*, 4> kMigrations = {
    R"sql(
CREATE TABLE accounts (
    id BIGSERIAL PRIMARY KEY,
    email TEXT NOT NULL CONSTRAINT accounts_email_key UNIQUE,
    password_hash TEXT NOT NULL,
    player_name TEXT NOT NULL CONSTRAINT accounts_player_name_key UNIQUE,
    date_of_birth TEXT NOT NULL,
    reg_date TEXT NOT NULL,
    reg_time TEXT NOT NULL,
    position TEXT NOT NULL DEFAULT '',
    choosechar DOUBLE PRECISION NOT NULL,
    slvl DOUBLE PRECISION NOT NULL,
    money DOUBLE PRECISION NOT NULL,
    laserlvl DOUBLE PRECISION NOT NULL,
    maxhplvl DOUBLE PRECISION NOT NULL,
    speedlvl DOUBLE PRECISION NOT NULL,
    laserspeedlvl DOUBLE PRECISION NOT NULL,
    damagelvl DOUBLE PRECISION NOT NULL,
    energylvl DOUBLE PRECISION NOT NULL,
    relodinglvl DOUBLE PRECISION NOT NULL,
    all_ship_buy_checker TEXT NOT NULL
);
)sql",
    R"sql(
CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    player_name TEXT NOT NULL,
    expires_at BIGINT NOT NULL
);
CREATE INDEX sessions_expiry ON sessions (expires_at);
)sql",
    // Shared by every backend on this database: rate-limit buckets (keyed by a hash of what
    // they limit) and the latest speech clip of each client (keyed by a hash too, since the
    // key may hold a session token).
    R"sql(
CREATE TABLE rate_buckets (
    bucket TEXT PRIMARY KEY,
    tokens DOUBLE PRECISION NOT NULL,
    updated_at DOUBLE PRECISION NOT NULL,
    refill_seconds DOUBLE PRECISION NOT NULL,
    allowed BOOLEAN NOT NULL
);
CREATE INDEX rate_buckets_updated ON rate_buckets (updated_at);
CREATE TABLE speech_clips (
    client TEXT PRIMARY KEY,
    mp3 BYTEA NOT NULL,
    used_at DOUBLE PRECISION NOT NULL
);
CREATE INDEX speech_clips_used ON speech_clips (used_at);
)sql",
    // Saves are now held to what the game can send. Rows stored before, outside that, are
    // brought within it, or every save of those players would be refused: an unknown ship
    // becomes the one every pilot owns, coins below 0 become 0, levels become whole.
    R"sql(
UPDATE accounts SET choosechar = 0, slvl = 1
    WHERE choosechar NOT IN (0, 1, 2) OR slvl NOT IN (1, 20, 40, 60, 80, 100);
UPDATE accounts SET money = 0 WHERE money = 'NaN' OR money < 0;
UPDATE accounts SET money = 3.4028234663852886e38 WHERE money > 3.4028234663852886e38;
UPDATE accounts SET
    laserlvl = CASE WHEN laserlvl = 'NaN' OR laserlvl < 0 THEN 0
        ELSE LEAST(floor(laserlvl), 16777216) END,
    maxhplvl = CASE WHEN maxhplvl = 'NaN' OR maxhplvl < 0 THEN 0
        ELSE LEAST(floor(maxhplvl), 16777216) END,
    speedlvl = CASE WHEN speedlvl = 'NaN' OR speedlvl < 0 THEN 0
        ELSE LEAST(floor(speedlvl), 16777216) END,
    laserspeedlvl = CASE WHEN laserspeedlvl = 'NaN' OR laserspeedlvl < 0 THEN 0
        ELSE LEAST(floor(laserspeedlvl), 16777216) END,
    damagelvl = CASE WHEN damagelvl = 'NaN' OR damagelvl < 0 THEN 0
        ELSE LEAST(floor(damagelvl), 16777216) END,
    energylvl = CASE WHEN energylvl = 'NaN' OR energylvl < 0 THEN 0
        ELSE LEAST(floor(energylvl), 16777216) END,
    relodinglvl = CASE WHEN relodinglvl = 'NaN' OR relodinglvl < 0 THEN 0
        ELSE LEAST(floor(relodinglvl), 16777216) END;
)sql",
};

// The bucket after refilling: at most the burst ($2), $3 tokens a second since its last use.
#define ORV_REFILLED                                                                  \
    "LEAST($2::float8, b.tokens + GREATEST(0, EXCLUDED.updated_at - b.updated_at) * " \
    "$3::float8)"
// Refills, tests and charges a bucket in one statement, so concurrent callers are serialised on
// its row and cannot spend the same token. $2 is the burst, $3 the rate, $4 the tokens needed and
// $5 the tokens taken. With burst 5, rate 0.5, need 1 and take 1, the first call stores 4. A
// bucket at 0.2 used one second later refills to 0.7, is refused and keeps 0.7. The time is the
// database's, so backends need not agree on theirs, and an earlier timestamp counts as no time
// passed rather than draining the bucket.
constexpr const char* kSpendToken =
    "INSERT INTO rate_buckets AS b (bucket, tokens, updated_at, refill_seconds, allowed) "
    "SELECT $1, GREATEST(0, $2::float8 - $5::float8), t, $2::float8 / GREATEST($3::float8, "
    "1e-9), $2::float8 >= $4::float8 FROM (SELECT extract(epoch FROM clock_timestamp())::float8 "
    "AS t) AS clock "
    "ON CONFLICT (bucket) DO UPDATE SET "
    "tokens = CASE WHEN " ORV_REFILLED " >= $4::float8 THEN GREATEST(0, " ORV_REFILLED
    " - $5::float8) ELSE " ORV_REFILLED
    " END, "
    "allowed = " ORV_REFILLED
    " >= $4::float8, updated_at = EXCLUDED.updated_at, "
    "refill_seconds = EXCLUDED.refill_seconds RETURNING allowed";
#undef ORV_REFILLED

// FindBy reads these 19 columns by position, so a change of order here must be made there too. The
// text stops after WHERE; each look-up appends its own condition.
constexpr const char* kSelect =
    "SELECT id, email, password_hash, player_name, date_of_birth, reg_date, reg_time, "
    "position, choosechar, slvl, money, laserlvl, maxhplvl, speedlvl, laserspeedlvl, "
    "damagelvl, energylvl, relodinglvl, all_ship_buy_checker FROM accounts WHERE ";

// One prepared statement. The server keeps these per connection, so a new connection knows none of
// them until PrepareAll has run on it.
struct Statement {
    const char* name;
    std::string sql;
    // How many $n placeholders `sql` has; callers must pass that many values, in that order.
    int params;
};

// Built once, on first use, and shared by all connections. The progress values must keep the order
// of ProgressParams: they are $7 to $17 in insert_account, after six text columns, and $1 to $11
// in save_progress, before the player's name. Session expiry is inclusive throughout: with now =
// 100, a session expiring at 100 is still found and counted, and one expiring at 99 is purged.
const std::vector<Statement>& Statements() {
    static const std::vector<Statement> kStatements = {
        {"insert_account",
         "INSERT INTO accounts (email, password_hash, player_name, date_of_birth, reg_date, "
         "reg_time, choosechar, slvl, money, laserlvl, maxhplvl, speedlvl, laserspeedlvl, "
         "damagelvl, energylvl, relodinglvl, all_ship_buy_checker) VALUES ($1,$2,$3,$4,$5,$6,"
         "$7,$8,$9,$10,$11,$12,$13,$14,$15,$16,$17)",
         17},
        {"by_email", std::string(kSelect) + "email = $1", 1},
        {"by_name", std::string(kSelect) + "player_name = $1", 1},
        {"save_progress",
         "UPDATE accounts SET choosechar=$1, slvl=$2, money=$3, laserlvl=$4, maxhplvl=$5, "
         "speedlvl=$6, laserspeedlvl=$7, damagelvl=$8, energylvl=$9, relodinglvl=$10, "
         "all_ship_buy_checker=$11 WHERE player_name=$12",
         12},
        {"ping", "SELECT 1", 0},
        {"put_session",
         "INSERT INTO sessions (token_hash, player_name, expires_at) VALUES ($1, $2, $3) "
         "ON CONFLICT (token_hash) DO UPDATE SET expires_at = EXCLUDED.expires_at",
         3},
        {"find_session",
         "SELECT player_name FROM sessions WHERE token_hash = $1 AND expires_at >= $2", 2},
        {"purge_sessions", "DELETE FROM sessions WHERE expires_at < $1", 1},
        {"count_sessions", "SELECT COUNT(*) FROM sessions WHERE expires_at >= $1", 1},
        {"spend_token", kSpendToken, 5},
        // Buckets idle long enough to have refilled are the same as absent ones.
        {"purge_buckets",
         "DELETE FROM rate_buckets WHERE updated_at + refill_seconds < "
         "extract(epoch FROM clock_timestamp())",
         0},
        {"put_clip",
         "INSERT INTO speech_clips (client, mp3, used_at) VALUES ($1, $2, extract(epoch FROM "
         "clock_timestamp())) ON CONFLICT (client) DO UPDATE SET mp3 = EXCLUDED.mp3, used_at = "
         "EXCLUDED.used_at",
         2},
        {"trim_clips",
         "DELETE FROM speech_clips WHERE used_at < extract(epoch FROM clock_timestamp()) - $1 "
         "OR client IN (SELECT client FROM speech_clips ORDER BY used_at DESC OFFSET $2)",
         2},
        {"get_clip",
         "UPDATE speech_clips SET used_at = extract(epoch FROM clock_timestamp()) WHERE client = "
         "$1 AND used_at >= extract(epoch FROM clock_timestamp()) - $2 RETURNING mp3",
         2},
    };
    return kStatements;
}

// Owns a PGresult.
struct Result {
    // May be null, which libpq returns when it cannot even allocate a result.
    PGresult* r;
    explicit Result(PGresult* res) : r(res) {}
    // PQclear accepts null, so no test is needed.
    ~Result() { PQclear(r); }
    // A copy would clear the same PGresult twice.
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    // Treats a null result as a fatal error, so callers have a single failure path.
    ExecStatusType Status() const { return r ? PQresultStatus(r) : PGRES_FATAL_ERROR; }
    // An error field such as the SQLSTATE, or "" when there is none. Errors raised by libpq
    // itself, a dropped connection for instance, carry no SQLSTATE, so callers also look at
    // PQstatus.
    std::string Field(int field) const {
        const char* v = r ? PQresultErrorField(r, field) : nullptr;
        return v ? v : "";
    }
};

// Seventeen significant digits are enough for a double to come back from text exactly: 0.1 is sent
// as 0.10000000000000001 and reads back as the same value. The longest such text has 24
// characters, which fits the buffer.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// The progress fields as text parameters, in the column order of the statements.
std::vector<std::string> ProgressParams(const PlayerProgress& p) {
    // Eleven values: ten numbers, then the ship list as it stands. CreateAccount puts its own six
    // before them; the saves put the player's name after them.
    return {Number(p.choosechar),    Number(p.SLVL),      Number(p.money),
            Number(p.LASERLVL),      Number(p.MAXHPLVL),  Number(p.SPEEDLVL),
            Number(p.LASERSPEEDLVL), Number(p.DAMAGELVL), Number(p.ENERGYLVL),
            Number(p.RELODINGLVL),   p.AllShipBuyChecker};
}

// A short, fixed-size key for what the database stores of a client: never the token itself.
std::string KeyHash(std::string_view key) {
    // Sixteen bytes become 32 hex digits, and the buffer has one more place for the terminating
    // zero. The hash has no key, so backends sharing the database arrive at the same row for the
    // same client.
    unsigned char digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(key.data()),
                       key.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

// Sends the values as text and waits for the result, which the caller must clear. With no lengths
// given, libpq ends a value at its first zero byte; binary data such as a clip therefore needs its
// own call.
PGresult* ExecPrepared(pg_conn* conn, const char* name, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // These pointers borrow from `params`, which outlives the call.
    for (const auto& p : params) values.push_back(p.c_str());
    return PQexecPrepared(conn, name, static_cast<int>(values.size()), values.data(), nullptr,
                          nullptr, 0);
}

}  // namespace

// Borrows a connection from the pool for one operation. A connection that is replaced while
// leased (see Reconnect) goes back to the pool as its replacement.
class PostgresAccountStore::Lease {
public:
    // Blocks while all connections are out. An operation should hold one lease and pass it on, as
    // SaveProgressBatch does with SaveOne: asking for a second while holding the first could wait
    // forever in a pool of one.
    explicit Lease(PostgresAccountStore& store) : store_(store), conn_(store.Acquire()) {}
    // Returns whatever connection the lease holds now, which after Replace is not the one it
    // acquired.
    ~Lease() { store_.Release(conn_); }
    pg_conn* get() const { return conn_; }
    void Replace(pg_conn* conn) { conn_ = conn; }

private:
    PostgresAccountStore& store_;
    pg_conn* conn_;
};

// Opens all connections up front, at least one even if `connections` is 0 or negative. It is all
// or nothing: if one fails, those already open are closed and the pool stays empty. No lease may
// be taken then, since Acquire would have nothing to wait for.
PostgresAccountStore::PostgresAccountStore(const std::string& url, int connections, Log& log)
    : log_(log), url_(url) {
    for (int i = 0; i < std::max(1, connections); ++i) {
        pg_conn* conn = PQconnectdb(url.c_str());
        if (!conn || PQstatus(conn) != CONNECTION_OK) {
            // The message names host and database but never the password.
            log_.Error(std::string("cannot connect to PostgreSQL: ") +
                       (conn ? PQerrorMessage(conn) : "out of memory"));
            // PQfinish must also be called on a failed connection, to free its memory; it accepts
            // null.
            PQfinish(conn);
            for (pg_conn* c : all_) PQfinish(c);
            all_.clear();
            idle_.clear();
            return;
        }
        // `all_` owns the connections, lent out or not; `idle_` lists those free to lend.
        all_.push_back(conn);
        idle_.push_back(conn);
    }
}

// Closes leased connections as well as idle ones, so no operation may still be running.
PostgresAccountStore::~PostgresAccountStore() {
    for (pg_conn* c : all_) PQfinish(c);
}

// Takes the connection returned last. The wait tests `idle_` again after each wake-up, because
// another thread may have taken the connection first.
pg_conn* PostgresAccountStore::Acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return !idle_.empty(); });
    pg_conn* conn = idle_.back();
    idle_.pop_back();
    return conn;
}

void PostgresAccountStore::Release(pg_conn* conn) {
    {
        std::lock_guard lock(mutex_);
        idle_.push_back(conn);
    }
    // One connection came back, so one waiter is enough. It is woken after the lock is released
    // and need not block on it at once.
    available_.notify_one();
}

// Stops at the first statement the server refuses. The tables must exist by now, because the
// server resolves their names while preparing.
bool PostgresAccountStore::PrepareAll(pg_conn* conn) {
    for (const auto& st : Statements()) {
        // No parameter types are given, so the server infers them from the columns and casts in
        // the SQL.
        Result r(PQprepare(conn, st.name, st.sql.c_str(), st.params, nullptr));
        if (r.Status() != PGRES_COMMAND_OK) {
            log_.Error(std::string("PostgreSQL prepare ") + st.name + ": " + PQerrorMessage(conn));
            return false;
        }
    }
    return true;
}

// A connection goes back to work only idle: outside any transaction and pipeline, with no
// result unread. One left inside a transaction (a failed statement, a lost COMMIT) is rolled
// back; one that is broken or in an unknown state is replaced by a fresh one.
bool PostgresAccountStore::EnsureHealthy(Lease& lease) {
    pg_conn* c = lease.get();
    // PQstatus tells only what libpq has noticed so far. A connection the server dropped while it
    // lay idle can still look good here and fail on its next statement, which is why callers
    // handle that case as well.
    if (PQstatus(c) == CONNECTION_OK && PQpipelineStatus(c) == PQ_PIPELINE_OFF) {
        switch (PQtransactionStatus(c)) {
            case PQTRANS_IDLE:
                return true;
            case PQTRANS_INTRANS:
            case PQTRANS_INERROR: {
                // Both an open and a failed transaction end with ROLLBACK. The state is read again
                // afterwards, and anything but idle leads to a replacement.
                Result r(PQexec(c, "ROLLBACK"));
                if (r.Status() == PGRES_COMMAND_OK && PQtransactionStatus(c) == PQTRANS_IDLE) {
                    log_.Warning("PostgreSQL connection was left in a transaction: rolled back");
                    return true;
                }
                break;
            }
            // A command still in progress or an unknown state cannot be cleared from here, so the
            // connection is replaced.
            default:
                break;
        }
    }
    return Reconnect(lease);
}

// The old connection is closed only once the new one is ready. On failure the lease keeps the old
// one, which goes back to the pool, and a later operation's EnsureHealthy tries again; the pool
// never shrinks.
bool PostgresAccountStore::Reconnect(Lease& lease) {
    pg_conn* old = lease.get();
    pg_conn* fresh = PQconnectdb(url_.c_str());
    if (!fresh || PQstatus(fresh) != CONNECTION_OK) {
        log_.Error(std::string("PostgreSQL connection lost and not re-established: ") +
                   (fresh ? PQerrorMessage(fresh) : "out of memory"));
        PQfinish(fresh);
        return false;
    }
    // Before Migrate has finished there may be no tables to prepare against; Migrate then prepares
    // this connection with the rest.
    if (prepared_ && !PrepareAll(fresh)) {
        PQfinish(fresh);
        return false;
    }
    {
        // Other leases may be replacing their own connections in `all_` at the same time. `idle_`
        // needs no change, since a leased connection is not in it.
        std::lock_guard lock(mutex_);
        std::replace(all_.begin(), all_.end(), old, fresh);
    }
    // Done after the swap, so that `all_` never holds a closed connection for the destructor to
    // close again.
    PQfinish(old);
    lease.Replace(fresh);
    log_.Warning("PostgreSQL connection replaced by a fresh one");
    return true;
}

// A statement that may safely run twice: run again once on a fresh connection when the
// connection turns out to have been lost (the database restarted, or dropped it).
PGresult* PostgresAccountStore::RunIdempotent(Lease& lease, const char* name,
                                              const std::vector<std::string>& params) {
    // A null result also reads as PGRES_FATAL_ERROR below.
    PGresult* r = ExecPrepared(lease.get(), name, params);
    // Tested from left to right: a success, or an error on a live connection such as a refused
    // value, is returned as it is, and Reconnect is tried only when the connection is gone. If
    // that fails too, the caller gets the first error.
    if (PQresultStatus(r) != PGRES_FATAL_ERROR || PQstatus(lease.get()) == CONNECTION_OK ||
        !Reconnect(lease))
        return r;
    // The first result belongs to no one else and would leak when the second run replaces it.
    PQclear(r);
    return ExecPrepared(lease.get(), name, params);
}

// The highest version recorded, 0 when the table is empty, or -1 when the pool is closed or the
// query fails, as it does before schema_version exists.
int PostgresAccountStore::SchemaVersion() {
    if (!IsOpen()) return -1;
    Lease lease(*this);
    Result r(PQexec(lease.get(), "SELECT COALESCE(MAX(version), 0) FROM schema_version"));
    if (r.Status() != PGRES_TUPLES_OK || PQntuples(r.r) != 1) return -1;
    return std::atoi(PQgetvalue(r.r, 0, 0));
}

// Runs the pending migrations in one transaction, then prepares the statements. A failure in a
// later migration undoes the earlier ones of the same run, so the database stays at the version it
// had.
bool PostgresAccountStore::Migrate() {
    if (!IsOpen()) return false;
    {
        Lease lease(*this);
        pg_conn* c = lease.get();
        // Accepts rows as well as a plain success, because taking the advisory lock is a SELECT
        // and returns a row.
        auto exec = [&](const char* sql) {
            Result r(PQexec(c, sql));
            if (r.Status() != PGRES_COMMAND_OK && r.Status() != PGRES_TUPLES_OK) {
                log_.Error(std::string("PostgreSQL migration: ") + PQerrorMessage(c));
                return false;
            }
            return true;
        };
        if (!exec("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"))
            return false;
        // The advisory lock keeps two backends starting together from migrating twice.
        if (!exec("BEGIN") || !exec("SELECT pg_advisory_xact_lock(7310431)")) {
            exec("ROLLBACK");
            return false;
        }
        // Read only after the lock is held: a backend that waited for another one's migration then
        // sees the version it committed and has nothing left to do.
        Result v(PQexec(c, "SELECT COALESCE(MAX(version), 0) FROM schema_version"));
        if (v.Status() != PGRES_TUPLES_OK) {
            exec("ROLLBACK");
            return false;
        }
        // At version 2, for example, the loop below runs entries 2 and 3 and records versions 3
        // and 4. An empty table gives 0 and runs them all.
        const int current = std::atoi(PQgetvalue(v.r, 0, 0));
        // An older backend must not work on a schema whose columns it does not know.
        if (current > static_cast<int>(kMigrations.size())) {
            log_.Error("database schema version " + std::to_string(current) +
                       " is newer than this backend knows");
            exec("ROLLBACK");
            return false;
        }
        for (int i = current; i < static_cast<int>(kMigrations.size()); ++i) {
            const std::string bump =
                "INSERT INTO schema_version (version) VALUES (" + std::to_string(i + 1) + ")";
            // The change and its version row share the transaction, so neither is stored without
            // the other.
            if (!exec(kMigrations[static_cast<size_t>(i)]) || !exec(bump.c_str())) {
                exec("ROLLBACK");
                return false;
            }
            log_.Console("database migrated to schema version " + std::to_string(i + 1));
        }
        // Commits and, with that, releases the advisory lock.
        if (!exec("COMMIT")) return false;
    }
    // The lease had to end first: returning its connection locks `mutex_` too, and a std::mutex
    // cannot be locked twice by one thread. Holding it here keeps connections from being lent out
    // half prepared.
    std::lock_guard lock(mutex_);
    for (pg_conn* c : all_)
        if (!PrepareAll(c)) return false;
    // Set last, because it opens the data operations and tells Reconnect to prepare new
    // connections.
    prepared_ = true;
    return true;
}

// Leaves uniqueness to the database instead of looking first, so of two simultaneous registrations
// with one e-mail only one succeeds. A lost connection is not retried: the insert may already have
// been committed, and a second run would then report the player's own e-mail as taken.
CreateResult PostgresAccountStore::CreateAccount(const NewAccount& a) {
    if (!prepared_) return CreateResult::Failed;
    Lease lease(*this);
    if (!EnsureHealthy(lease)) return CreateResult::Failed;
    std::vector<std::string> params = {a.email,       a.passwordHash, a.playerName,
                                       a.dateOfBirth, a.regDate,      a.regTime};
    // Six text values and eleven progress values make the 17 of insert_account. `position` is not
    // among them and takes its default.
    for (auto& p : ProgressParams(a.progress)) params.push_back(std::move(p));
    Result r(ExecPrepared(lease.get(), "insert_account", params));
    if (r.Status() == PGRES_COMMAND_OK) return CreateResult::Created;
    // 23505 is PostgreSQL's unique_violation. The constraint's name, fixed in the first migration,
    // tells which value was taken.
    if (r.Field(PG_DIAG_SQLSTATE) == "23505") {
        return r.Field(PG_DIAG_CONSTRAINT_NAME) == "accounts_email_key" ? CreateResult::EmailTaken
                                                                        : CreateResult::NameTaken;
    }
    log_.Error(std::string("PostgreSQL insert: ") + PQerrorMessage(lease.get()));
    return CreateResult::Failed;
}

// Keeps two outcomes apart: `failed` means the database could not answer, while neither `failed`
// nor an account means there is no such row.
FindResult PostgresAccountStore::FindBy(const char* statement, std::string_view key) {
    FindResult result;
    if (!prepared_) {
        result.failed = true;
        return result;
    }
    Lease lease(*this);
    if (!EnsureHealthy(lease)) {
        result.failed = true;
        return result;
    }
    Result r(RunIdempotent(lease, statement, {std::string(key)}));
    if (r.Status() != PGRES_TUPLES_OK) {
        log_.Error(std::string("PostgreSQL look-up: ") + PQerrorMessage(lease.get()));
        result.failed = true;
        return result;
    }
    if (PQntuples(r.r) == 0) return result;
    auto text = [&](int col) { return std::string(PQgetvalue(r.r, 0, col)); };
    auto number = [&](int col) { return std::strtod(PQgetvalue(r.r, 0, col), nullptr); };
    Account a;
    a.id = std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
    a.email = text(1);
    a.passwordHash = text(2);
    a.playerName = text(3);
    a.dateOfBirth = text(4);
    a.regDate = text(5);
    a.regTime = text(6);
    a.position = text(7);
    // In the order of kSelect's columns 8 to 17. The loop leaves `col` at 18, the ship list.
    double* fields[] = {&a.progress.choosechar,    &a.progress.SLVL,      &a.progress.money,
                        &a.progress.LASERLVL,      &a.progress.MAXHPLVL,  &a.progress.SPEEDLVL,
                        &a.progress.LASERSPEEDLVL, &a.progress.DAMAGELVL, &a.progress.ENERGYLVL,
                        &a.progress.RELODINGLVL};
    int col = 8;
    for (double* f : fields) *f = number(col++);
    a.progress.AllShipBuyChecker = text(col);
    result.account = std::move(a);
    return result;
}

FindResult PostgresAccountStore::FindByEmail(std::string_view email) {
    return FindBy("by_email", email);
}

FindResult PostgresAccountStore::FindByPlayerName(std::string_view playerName) {
    return FindBy("by_name", playerName);
}

namespace {

// The database aborted the transaction to break a deadlock or a serialization conflict: the
// same transaction may simply be run again.
bool Retryable(const std::string& sqlstate) {
    // 40P01 is deadlock_detected and 40001 serialization_failure. An empty code, as after a lost
    // connection, is not retryable here; callers check the connection separately.
    return sqlstate == "40P01" || sqlstate == "40001";
}

// A short, growing, jittered pause before a retry, so that two transactions that collided
// do not collide again at once.
void PauseBeforeRetry(int attempt) {
    // One generator per thread, so no lock is needed and threads draw different pauses.
    thread_local std::minstd_rand jitter(std::random_device{}());
    // The range doubles with each attempt up to the sixth: attempt 1 sleeps 200 to 2199
    // microseconds, attempt 6 and later 200 to 64199.
    const unsigned spread = 1000u << std::min(attempt, 6);  // microseconds
    std::this_thread::sleep_for(std::chrono::microseconds(jitter() % spread + 200));
}

SaveResult Changed(PGresult* r) {
    // PostgreSQL counts the rows an UPDATE matched, even if the values were the same, so "0" means
    // that no account has this name and not that nothing changed.
    return std::strcmp(PQcmdTuples(r), "0") == 0 ? SaveResult::NoSuchPlayer : SaveResult::Saved;
}

}  // namespace

SaveResult PostgresAccountStore::SaveProgress(std::string_view playerName,
                                              const PlayerProgress& p) {
    if (!prepared_) return SaveResult::Failed;
    Lease lease(*this);
    return SaveOne(lease, playerName, p);
}

SaveResult PostgresAccountStore::SaveOne(Lease& lease, std::string_view playerName,
                                         const PlayerProgress& p) {
    // Built once and reused by all attempts, with the name last as $12.
    auto params = ProgressParams(p);
    params.emplace_back(playerName);
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        if (attempt > 0) PauseBeforeRetry(attempt);
        // A database that cannot be reached uses up an attempt, and the pause gives it a moment to
        // return.
        if (!EnsureHealthy(lease)) continue;
        Result r(ExecPrepared(lease.get(), "save_progress", params));
        if (r.Status() == PGRES_COMMAND_OK) return Changed(r.r);
        // Run again after a deadlock, a serialization conflict or a lost connection (the
        // update sets absolute values, so running it twice stores the same row).
        if (Retryable(r.Field(PG_DIAG_SQLSTATE)) || PQstatus(lease.get()) != CONNECTION_OK)
            continue;
        // An error on a live connection that is no conflict would only repeat, so it ends the save
        // at once.
        log_.Error(std::string("PostgreSQL save: ") + PQerrorMessage(lease.get()));
        return SaveResult::Failed;
    }
    log_.Error("PostgreSQL save: failed " + std::to_string(kSaveAttempts) + " times");
    return SaveResult::Failed;
}

// One pipelined attempt at `order`'s updates. Without a BEGIN the statements up to the sync
// are one implicit transaction, committed at the sync and rolled back whole on any error.
// True when it committed, with `rows` set; else `sqlstate` holds the first error's code.
bool PostgresAccountStore::PipelineSaves(pg_conn* c, const std::vector<SaveItem>& items,
                                         const std::vector<std::size_t>& order,
                                         std::vector<SaveResult>& rows, std::string& sqlstate) {
    // An empty code on a false return tells the caller that no server error was seen, as when the
    // connection broke.
    sqlstate.clear();
    if (PQenterPipelineMode(c) != 1) return false;
    bool sent = true;
    for (std::size_t index : order) {
        auto params = ProgressParams(items[index].progress);
        params.push_back(items[index].playerName);
        std::vector<const char*> values;
        for (const auto& v : params) values.push_back(v.c_str());
        // libpq copies the values into its send buffer, so they may go out of scope with each
        // turn. After the first failure nothing more is sent.
        sent = sent && PQsendQueryPrepared(c, "save_progress", static_cast<int>(values.size()),
                                           values.data(), nullptr, nullptr, 0) == 1;
    }
    sent = sent && PQpipelineSync(c) == 1;
    // Kept apart from `rows` until the commit is certain, since a row reported as changed may
    // still be rolled back.
    std::vector<SaveResult> got(order.size(), SaveResult::Failed);
    // Each query's results end with a null; the sync's marker ends the pipeline.
    std::size_t query = 0;
    bool ok = sent, synced = false;
    // `query` counts the nulls. For two saves the results are: ok, null, ok, null, sync, so it is
    // 2 when the sync arrives. The upper bound keeps unexpected nulls from looping forever.
    while (sent && !synced && query <= order.size() + 1) {
        PGresult* r = PQgetResult(c);
        if (!r) {
            // On a broken connection the nulls no longer separate queries, and the sync will not
            // come.
            if (PQstatus(c) != CONNECTION_OK) break;
            ++query;
            continue;
        }
        switch (PQresultStatus(r)) {
            case PGRES_PIPELINE_SYNC:
                synced = true;
                break;
            case PGRES_COMMAND_OK:
                if (query < got.size()) got[query] = Changed(r);
                break;
            // Statements after the failed one are skipped by the server and reported this way;
            // they carry no error of their own.
            case PGRES_PIPELINE_ABORTED:
                ok = false;
                break;
            default:
                // Only the first error is the cause. A conflict is not logged, because the caller
                // is going to retry it.
                if (ok) {
                    const char* code = PQresultErrorField(r, PG_DIAG_SQLSTATE);
                    sqlstate = code ? code : "";
                    if (!Retryable(sqlstate))
                        log_.Error(std::string("PostgreSQL batch save: ") + PQerrorMessage(c));
                }
                ok = false;
                break;
        }
        PQclear(r);
    }
    // Leaves pipeline mode only when nothing is pending; EnsureHealthy replaces a connection
    // that is still in it.
    if (synced) PQexitPipelineMode(c);
    // Success needs no error, the sync seen, one null for each query and an idle connection.
    // Anything less counts as not committed, which is harmless even if it was, since the saves set
    // absolute values.
    if (!ok || !synced || query != order.size() || PQtransactionStatus(c) != PQTRANS_IDLE)
        return false;
    rows = std::move(got);
    return true;
}

// The saves of a batch as one transaction in one round trip: one WAL flush for the lot.
// Rows are taken in one order (by player name) in every batch of every backend, so two
// batches never wait on each other in a cycle; a player saved twice is written once, with
// the later save. A transaction the database aborts for a deadlock or a conflict is run again
// a few times; one it refuses otherwise is split into single saves, so that only the save it
// refuses fails.
std::vector<SaveResult> PostgresAccountStore::SaveProgressBatch(
    const std::vector<SaveItem>& items) {
    std::vector<SaveResult> results(items.size(), SaveResult::Failed);
    if (!prepared_ || items.empty()) return results;
    // Each player's last save, in name order; then each player's place in that order.
    std::map<std::string_view, std::size_t> slot;
    // A later save of the same player overwrites the index of the earlier one. The keys are views
    // into `items`, which must stay unchanged until the end.
    for (std::size_t i = 0; i < items.size(); ++i) slot[items[i].playerName] = i;
    std::vector<std::size_t> order;
    // Turns each index into `items` into a position in `order`. For saves of B, A, B, `slot`
    // starts as A:1, B:2; `order` becomes 1, 2 and `slot` A:0, B:1.
    for (auto& [name, index] : slot) {
        order.push_back(index);
        index = order.size() - 1;
    }
    std::vector<SaveResult> rows(order.size(), SaveResult::Failed);
    Lease lease(*this);
    bool committed = false;
    // A single player gains nothing from a pipeline and goes straight to SaveOne below.
    for (int attempt = 0; order.size() > 1 && attempt < kSaveAttempts && !committed; ++attempt) {
        if (attempt > 0) PauseBeforeRetry(attempt);
        if (!EnsureHealthy(lease)) continue;
        std::string sqlstate;
        committed = PipelineSaves(lease.get(), items, order, rows, sqlstate);
        // A refusal on a live connection would repeat, so the batch is split at once. A conflict
        // or a lost connection gets another attempt.
        if (!committed && !Retryable(sqlstate) && PQstatus(lease.get()) == CONNECTION_OK) break;
    }
    // Also reached when the attempts run out. The lease is handed on, so this thread never waits
    // for a second connection.
    if (!committed)
        for (std::size_t k = 0; k < order.size(); ++k)
            rows[k] = SaveOne(lease, items[order[k]].playerName, items[order[k]].progress);
    // Both saves of a repeated player report the outcome of the one written: in the example above,
    // rows 1, 0, 1.
    for (std::size_t i = 0; i < items.size(); ++i) results[i] = rows[slot[items[i].playerName]];
    return results;
}

// Each new session first clears out the expired ones, so the table needs no separate clean-up. A
// failed purge is only logged, because find_session ignores expired rows anyway. Storing a token
// hash that exists already moves its expiry and leaves its player as it was.
bool PostgresAccountStore::PutSession(std::string_view tokenHash, std::string_view playerName,
                                      std::int64_t expiresAt, std::int64_t now) {
    if (!prepared_) return false;
    Lease lease(*this);
    if (!EnsureHealthy(lease)) return false;
    Result purge(RunIdempotent(lease, "purge_sessions", {std::to_string(now)}));
    if (purge.Status() != PGRES_COMMAND_OK)
        log_.Error(std::string("PostgreSQL session purge: ") + PQerrorMessage(lease.get()));
    Result r(RunIdempotent(
        lease, "put_session",
        {std::string(tokenHash), std::string(playerName), std::to_string(expiresAt)}));
    if (r.Status() != PGRES_COMMAND_OK) {
        log_.Error(std::string("PostgreSQL session insert: ") + PQerrorMessage(lease.get()));
        return false;
    }
    return true;
}

// As in FindBy, `failed` means the database gave no answer; an unknown or expired token leaves the
// result without a player's name.
SessionLookup PostgresAccountStore::FindSession(std::string_view tokenHash, std::int64_t now) {
    SessionLookup result;
    if (!prepared_) {
        result.failed = true;
        return result;
    }
    Lease lease(*this);
    if (!EnsureHealthy(lease)) {
        result.failed = true;
        return result;
    }
    Result r(RunIdempotent(lease, "find_session", {std::string(tokenHash), std::to_string(now)}));
    if (r.Status() != PGRES_TUPLES_OK) {
        log_.Error(std::string("PostgreSQL session look-up: ") + PQerrorMessage(lease.get()));
        result.failed = true;
        return result;
    }
    if (PQntuples(r.r) > 0) result.playerName = PQgetvalue(r.r, 0, 0);
    return result;
}

// Runs a real query, since the connection's recorded status alone would not reveal a server that
// has gone away.
bool PostgresAccountStore::Ping() {
    if (!prepared_) return false;
    Lease lease(*this);
    if (!EnsureHealthy(lease)) return false;
    Result r(RunIdempotent(lease, "ping", {}));
    return r.Status() == PGRES_TUPLES_OK;
}

// Counts unexpired sessions, or gives -1 when that cannot be found out, so that failure is not
// mistaken for 0.
std::int64_t PostgresAccountStore::CountSessions(std::int64_t now) {
    if (!prepared_) return -1;
    Lease lease(*this);
    if (!EnsureHealthy(lease)) return -1;
    Result r(RunIdempotent(lease, "count_sessions", {std::to_string(now)}));
    if (r.Status() != PGRES_TUPLES_OK || PQntuples(r.r) != 1) return -1;
    return std::strtoll(PQgetvalue(r.r, 0, 0), nullptr, 10);
}

// True or false is the bucket's verdict; nullopt means the database could not give one, and the
// caller must decide what then. `need` and `take` are separate, so a call can test a bucket
// without charging it (take 0) or charge it whatever it holds (need 0).
std::optional<bool> PostgresAccountStore::SpendToken(std::string_view bucket, double perSecond,
                                                     double burst, double need, double take) {
    if (!prepared_) return std::nullopt;
    Lease lease(*this);
    if (!EnsureHealthy(lease)) return std::nullopt;
    // The steady clock only spaces out purges within this process; the buckets themselves run on
    // the database's clock.
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::steady_clock::now().time_since_epoch())
                                 .count();
    // Of several threads that find 60 seconds gone by, the exchange lets one through, and the
    // others skip the purge.
    if (std::int64_t last = lastPurge_;
        now - last >= 60 && lastPurge_.compare_exchange_strong(last, now)) {
        Result purge(RunIdempotent(lease, "purge_buckets", {}));
        if (purge.Status() != PGRES_COMMAND_OK)
            log_.Error(std::string("PostgreSQL bucket purge: ") + PQerrorMessage(lease.get()));
    }
    // Not run through RunIdempotent: if the connection broke after the server had charged the
    // bucket, a second run would charge it twice.
    Result r(ExecPrepared(
        lease.get(), "spend_token",
        {KeyHash(bucket), Number(burst), Number(perSecond), Number(need), Number(take)}));
    if (r.Status() != PGRES_TUPLES_OK || PQntuples(r.r) != 1) {
        log_.Error(std::string("PostgreSQL rate limit: ") + PQerrorMessage(lease.get()));
        return std::nullopt;
    }
    // A boolean arrives in text form as "t" or "f".
    return PQgetvalue(r.r, 0, 0)[0] == 't';
}

// Stores the client's latest clip in place of the one before, then drops clips unused for
// `lifetime` seconds and all but the `capacity` most recently used. The trim comes second so that
// the new clip counts towards the capacity; if it fails, the clip is still stored.
bool PostgresAccountStore::PutSpeechClip(std::string_view client, const std::string& mp3,
                                         std::int64_t lifetime, std::size_t capacity) {
    if (!prepared_) return false;
    Lease lease(*this);
    if (!EnsureHealthy(lease)) return false;
    pg_conn* c = lease.get();
    const std::string key = KeyHash(client);
    const char* values[2] = {key.c_str(), mp3.data()};
    // The length counts only for the binary value; libpq ignores it for text, which ends at its
    // zero byte. An MP3 may contain zero bytes, so it needs its length.
    const int lengths[2] = {0, static_cast<int>(mp3.size())};
    const int formats[2] = {0, 1};  // the clip goes as binary
    Result r(PQexecPrepared(c, "put_clip", 2, values, lengths, formats, 0));
    if (r.Status() != PGRES_COMMAND_OK) {
        log_.Error(std::string("PostgreSQL speech clip: ") + PQerrorMessage(c));
        return false;
    }
    Result trim(
        ExecPrepared(c, "trim_clips", {std::to_string(lifetime), std::to_string(capacity)}));
    if (trim.Status() != PGRES_COMMAND_OK)
        log_.Error(std::string("PostgreSQL speech clip trim: ") + PQerrorMessage(c));
    return true;
}

// Reading a clip also renews its `used_at`, so `lifetime` runs from the last use and not from when
// it was stored. A clip past that age is not returned even if no trim has removed it yet. Nullopt
// stands for both no clip and a failed query; only the latter is logged.
std::optional<std::string> PostgresAccountStore::GetSpeechClip(std::string_view client,
                                                               std::int64_t lifetime) {
    if (!prepared_) return std::nullopt;
    Lease lease(*this);
    if (!EnsureHealthy(lease)) return std::nullopt;
    pg_conn* c = lease.get();
    const std::string key = KeyHash(client), age = std::to_string(lifetime);
    const char* values[2] = {key.c_str(), age.c_str()};
    // The result in binary, so the clip comes back as its bytes.
    Result r(PQexecPrepared(c, "get_clip", 2, values, nullptr, nullptr, 1));
    if (r.Status() != PGRES_TUPLES_OK) {
        log_.Error(std::string("PostgreSQL speech clip: ") + PQerrorMessage(c));
        return std::nullopt;
    }
    if (PQntuples(r.r) == 0) return std::nullopt;
    // The length is passed explicitly, because the bytes may include zeros that would otherwise
    // cut the clip short. The copy is made before `r` frees the memory.
    return std::string(PQgetvalue(r.r, 0, 0), static_cast<std::size_t>(PQgetlength(r.r, 0, 0)));
}

}  // namespace orv
