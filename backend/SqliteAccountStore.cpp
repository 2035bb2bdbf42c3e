#include "backend/SqliteAccountStore.hpp"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "core/Log.hpp"

namespace orv {
namespace {

// Each entry moves the schema one version up; applied in order inside one transaction each.
constexpr std::array<const char*, 3> kMigrations = {
    R"sql(
CREATE TABLE accounts (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    player_name TEXT NOT NULL UNIQUE,
    date_of_birth TEXT NOT NULL,
    reg_date TEXT NOT NULL,
    reg_time TEXT NOT NULL,
    position TEXT NOT NULL DEFAULT '',
    choosechar REAL NOT NULL,
    slvl REAL NOT NULL,
    money REAL NOT NULL,
    laserlvl REAL NOT NULL,
    maxhplvl REAL NOT NULL,
    speedlvl REAL NOT NULL,
    laserspeedlvl REAL NOT NULL,
    damagelvl REAL NOT NULL,
    energylvl REAL NOT NULL,
    relodinglvl REAL NOT NULL,
    all_ship_buy_checker TEXT NOT NULL
);
)sql",
    R"sql(
CREATE TABLE sessions (
    token_hash TEXT PRIMARY KEY,
    player_name TEXT NOT NULL,
    expires_at INTEGER NOT NULL
);
CREATE INDEX sessions_expiry ON sessions (expires_at);
)sql",
    // Saves are now held to what the game can send. Rows stored before, outside that, are
    // brought within it, or every save of those players would be refused: an unknown ship
    // becomes the one every pilot owns, coins below 0 become 0, levels become whole.
    R"sql(
UPDATE accounts SET choosechar = 0, slvl = 1
    WHERE choosechar NOT IN (0, 1, 2) OR slvl NOT IN (1, 20, 40, 60, 80, 100);
UPDATE accounts SET money = 0 WHERE money < 0;
UPDATE accounts SET money = 3.4028234663852886e38 WHERE money > 3.4028234663852886e38;
UPDATE accounts SET
    laserlvl = CASE WHEN laserlvl > 0 THEN MIN(CAST(laserlvl AS INTEGER), 16777216) ELSE 0 END,
    maxhplvl = CASE WHEN maxhplvl > 0 THEN MIN(CAST(maxhplvl AS INTEGER), 16777216) ELSE 0 END,
    speedlvl = CASE WHEN speedlvl > 0 THEN MIN(CAST(speedlvl AS INTEGER), 16777216) ELSE 0 END,
    laserspeedlvl = CASE WHEN laserspeedlvl > 0
        THEN MIN(CAST(laserspeedlvl AS INTEGER), 16777216) ELSE 0 END,
    damagelvl = CASE WHEN damagelvl > 0 THEN MIN(CAST(damagelvl AS INTEGER), 16777216) ELSE 0 END,
    energylvl = CASE WHEN energylvl > 0 THEN MIN(CAST(energylvl AS INTEGER), 16777216) ELSE 0 END,
    relodinglvl = CASE WHEN relodinglvl > 0
        THEN MIN(CAST(relodinglvl AS INTEGER), 16777216) ELSE 0 END;
)sql",
};

// FindBy reads these columns by position, so a change of order or a new column here must be
// matched there.
constexpr const char* kColumns =
    "id, email, password_hash, player_name, date_of_birth, reg_date, reg_time, position, "
    "choosechar, slvl, money, laserlvl, maxhplvl, speedlvl, laserspeedlvl, damagelvl, "
    "energylvl, relodinglvl, all_ship_buy_checker";

// A NULL column becomes an empty string. The text is fetched before its length, because
// sqlite3_column_bytes then reports the size of that same UTF-8 form.
std::string Text(sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, col))) : std::string();
}

// The length is passed because a string_view need not end in a zero. SQLITE_TRANSIENT makes SQLite
// copy the bytes, so the caller's buffer may go away before the statement runs.
void BindText(sqlite3_stmt* s, int index, std::string_view text) {
    sqlite3_bind_text(s, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Binds the progress fields to parameters first..first+10.
void BindProgress(sqlite3_stmt* s, int first, const PlayerProgress& p) {
    // The order must match the columns from choosechar to relodinglvl in both the INSERT and the
    // UPDATE. With first = 7 the numbers fill parameters 7 to 16 and the text goes to 17.
    const double values[] = {p.choosechar, p.SLVL,       p.money,         p.LASERLVL,
                             p.MAXHPLVL,   p.SPEEDLVL,   p.LASERSPEEDLVL, p.DAMAGELVL,
                             p.ENERGYLVL,  p.RELODINGLVL};
    int i = first;
    for (double v : values) sqlite3_bind_double(s, i++, v);
    BindText(s, i, p.AllShipBuyChecker);
}

// Resets a statement on every path out of a scope.
struct StatementUse {
    sqlite3_stmt* s;
    // A statement that has returned a row stays active until it is reset, and could hold its read
    // transaction open. Clearing the bindings also drops the copied texts, so no value carries
    // over into the next use.
    ~StatementUse() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

}  // namespace

SqliteAccountStore::SqliteAccountStore(const std::string& path, Log& log) : log_(log), path_(path) {
    // Created readable by its owner only: it holds e-mail addresses, password hashes and
    // session hashes. SQLite gives its -wal and -shm files the same mode.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    // NOMUTEX leaves out SQLite's own lock on the connection, so methods that run while other
    // threads may use db_ have to hold mutex_.
    if (sqlite3_open_v2(path.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        log_.Error("cannot open SQLite database " + path + ": " +
                   (db_ ? sqlite3_errmsg(db_) : "out of memory"));
        // SQLite usually hands back a handle even when opening fails, and it must still be closed;
        // closing a null handle does nothing.
        sqlite3_close(db_);
        db_ = nullptr;
        return;
    }
    // Waits up to five seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(db_, 5000);
    // In WAL mode, NORMAL syncs the log at checkpoints rather than at each commit, which moves
    // most flushes to the checkpoint thread.
    if (!Exec("PRAGMA journal_mode=WAL;") || !Exec("PRAGMA synchronous=NORMAL;") ||
        !Exec("PRAGMA foreign_keys=ON;")) {
        sqlite3_close(db_);
        // A null db_ makes Migrate return false, and the statements it would have prepared stay
        // null, which the account and session calls test for.
        db_ = nullptr;
    }
}

// The order matters: the checkpoint thread is stopped and joined before its connection is closed,
// and the statements are finalised before db_, because sqlite3_close refuses a connection that
// still has some. Finalising a null statement does nothing, so a store that was not migrated can
// be destroyed too.
SqliteAccountStore::~SqliteAccountStore() {
    {
        std::lock_guard lock(checkpointMutex_);
        checkpointStop_ = true;
    }
    checkpointWake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    if (checkpointDb_) sqlite3_close(checkpointDb_);
    for (sqlite3_stmt* s : {insert_, byEmail_, byName_, save_, ping_, begin_, commit_, rollback_,
                            putSession_, findSession_, purgeSessions_})
        sqlite3_finalize(s);
    if (db_) sqlite3_close(db_);
}

// The message describes the latest failure on db_, so call this with mutex_ held and before other
// SQL runs on the connection.
void SqliteAccountStore::Fail(const char* what) {
    log_.Error(std::string("SQLite ") + what + ": " + sqlite3_errmsg(db_));
}

// Takes no lock itself: the constructor runs it before the object is shared, and Migrate runs it
// while holding mutex_.
bool SqliteAccountStore::Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        log_.Error(std::string("SQLite: ") + (error ? error : "error"));
        sqlite3_free(error);
        return false;
    }
    return true;
}

// A new database reports 0, and -1 means the version could not be read.
int SqliteAccountStore::SchemaVersion() {
    std::lock_guard lock(mutex_);
    sqlite3_stmt* s = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version;", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW)
        version = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
    return version;
}

bool SqliteAccountStore::Migrate() {
    if (!db_) return false;
    // SchemaVersion takes mutex_ itself, so it has to finish before the lock below is taken.
    const int current = SchemaVersion();
    if (current < 0) return false;
    if (current > static_cast<int>(kMigrations.size())) {
        log_.Error("database schema version " + std::to_string(current) +
                   " is newer than this backend knows");
        return false;
    }
    std::lock_guard lock(mutex_);
    // The version is the number of migrations already applied, and so also the index of the next
    // one. A new file runs entries 0 and 1 and ends at version 2; a file at version 1 runs only
    // the sessions entry.
    for (int v = current; v < static_cast<int>(kMigrations.size()); ++v) {
        const std::string bump = "PRAGMA user_version=" + std::to_string(v + 1) + ";";
        if (!Exec("BEGIN IMMEDIATE;")) return false;
        // The version is bumped inside the same transaction as the tables, so a failure rolls both
        // back and the next start repeats the step from the same point.
        if (!Exec(kMigrations[static_cast<size_t>(v)]) || !Exec(bump.c_str()) || !Exec("COMMIT;")) {
            Exec("ROLLBACK;");
            return false;
        }
        log_.Console("database migrated to schema version " + std::to_string(v + 1));
    }
    // Preparing a statement checks its tables and columns, so this can only follow the migrations.
    if (!Prepare()) return false;
    // Checkpoints move to their own connection and thread (see Checkpoints).
    if (!checkpointer_.joinable() &&
        sqlite3_open_v2(path_.c_str(), &checkpointDb_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(checkpointDb_, 1000);
        // Automatic checkpoints on the writing connection are turned off only once the second
        // connection is open, and the thread starts only if that worked. Without a second
        // connection SQLite's default checkpoints stay on, and Migrate still succeeds.
        if (Exec("PRAGMA wal_autocheckpoint=0;"))
            checkpointer_ = std::thread([this] { Checkpoints(); });
    }
    return true;
}

// Copies committed WAL frames into the database a few times a second (a passive checkpoint
// never blocks the writer), keeping the WAL small without the committer paying the flushes.
void SqliteAccountStore::Checkpoints() {
    std::unique_lock lock(checkpointMutex_);
    while (!checkpointStop_) {
        // There is no predicate: an early wake-up merely brings a checkpoint forward, and the stop
        // flag is tested right after.
        checkpointWake_.wait_for(lock, std::chrono::milliseconds(250));
        if (checkpointStop_) break;
        // The lock is released during the disk work so that the destructor can set the stop flag
        // meanwhile; the loop condition then sees it even though the notification found no one
        // waiting.
        lock.unlock();
        int frames = 0, done = 0;
        sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames,
                                  &done);
        lock.lock();
    }
}

// Fills the statement members from a table of SQL texts. The INSERT leaves out position, which
// takes its default of an empty string. Storing a session whose hash already exists changes only
// its expiry and keeps the player name.
bool SqliteAccountStore::Prepare() {
    const std::string select = std::string("SELECT ") + kColumns + " FROM accounts WHERE ";
    const struct {
        sqlite3_stmt** stmt;
        std::string sql;
    } statements[] = {
        {&insert_,
         "INSERT INTO accounts (email, password_hash, player_name, date_of_birth, reg_date, "
         "reg_time, choosechar, slvl, money, laserlvl, maxhplvl, speedlvl, laserspeedlvl, "
         "damagelvl, energylvl, relodinglvl, all_ship_buy_checker) "
         "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"},
        {&byEmail_, select + "email = ?"},
        {&byName_, select + "player_name = ?"},
        {&save_,
         "UPDATE accounts SET choosechar=?, slvl=?, money=?, laserlvl=?, maxhplvl=?, "
         "speedlvl=?, laserspeedlvl=?, damagelvl=?, energylvl=?, relodinglvl=?, "
         "all_ship_buy_checker=? WHERE player_name=?"},
        {&ping_, "SELECT 1"},
        {&putSession_,
         "INSERT INTO sessions (token_hash, player_name, expires_at) VALUES (?,?,?) "
         "ON CONFLICT (token_hash) DO UPDATE SET expires_at = excluded.expires_at"},
        {&findSession_,
         "SELECT player_name FROM sessions WHERE token_hash = ? AND expires_at >= ?"},
        {&purgeSessions_, "DELETE FROM sessions WHERE expires_at < ?"},
        {&begin_, "BEGIN IMMEDIATE"},
        {&commit_, "COMMIT"},
        {&rollback_, "ROLLBACK"},
    };
    for (const auto& st : statements) {
        // Statements that exist already are kept, so a repeated Migrate neither leaks them nor
        // prepares them twice.
        if (*st.stmt) continue;
        // PERSISTENT tells SQLite that the statement will be kept for long and reused often, which
        // affects how it allocates memory for it.
        if (sqlite3_prepare_v3(db_, st.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, st.stmt,
                               nullptr) != SQLITE_OK) {
            Fail("prepare");
            return false;
        }
    }
    return true;
}

// Looks up the e-mail first and the player name second, so when both are in use the answer is
// EmailTaken. A look-up that fails ends the registration instead of counting as free.
CreateResult SqliteAccountStore::CreateAccount(const NewAccount& a) {
    std::lock_guard lock(mutex_);
    if (!insert_) return CreateResult::Failed;
    // One connection behind one lock: the checks and the insert cannot interleave with
    // another registration, so the unique constraints only back them up.
    for (auto [stmt, key, taken] :
         {std::tuple{byEmail_, std::string_view(a.email), CreateResult::EmailTaken},
          std::tuple{byName_, std::string_view(a.playerName), CreateResult::NameTaken}}) {
        // Scoped to one round of the loop, so each look-up is reset before the next statement
        // starts.
        StatementUse use{stmt};
        BindText(stmt, 1, key);
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) return taken;
        if (rc != SQLITE_DONE) {
            Fail("look-up");
            return CreateResult::Failed;
        }
    }
    StatementUse use{insert_};
    BindText(insert_, 1, a.email);
    BindText(insert_, 2, a.passwordHash);
    BindText(insert_, 3, a.playerName);
    BindText(insert_, 4, a.dateOfBirth);
    BindText(insert_, 5, a.regDate);
    BindText(insert_, 6, a.regTime);
    // Fills parameters 7 to 17, the rest of the seventeen in the INSERT.
    BindProgress(insert_, 7, a.progress);
    if (sqlite3_step(insert_) != SQLITE_DONE) {
        Fail("insert");
        return CreateResult::Failed;
    }
    return CreateResult::Created;
}

// Gives three outcomes: an account, an empty result when no row matches, and failed set when the
// statement is missing or the query broke. Callers need the last two apart, so that a storage
// error is not taken for an unknown account.
FindResult SqliteAccountStore::FindBy(sqlite3_stmt* s, std::string_view key) {
    std::lock_guard lock(mutex_);
    FindResult result;
    if (!s) {
        result.failed = true;
        return result;
    }
    StatementUse use{s};
    BindText(s, 1, key);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return result;
    if (rc != SQLITE_ROW) {
        Fail("look-up");
        result.failed = true;
        return result;
    }
    Account a;
    a.id = sqlite3_column_int64(s, 0);
    a.email = Text(s, 1);
    a.passwordHash = Text(s, 2);
    a.playerName = Text(s, 3);
    a.dateOfBirth = Text(s, 4);
    a.regDate = Text(s, 5);
    a.regTime = Text(s, 6);
    a.position = Text(s, 7);
    double* fields[] = {&a.progress.choosechar,    &a.progress.SLVL,      &a.progress.money,
                        &a.progress.LASERLVL,      &a.progress.MAXHPLVL,  &a.progress.SPEEDLVL,
                        &a.progress.LASERSPEEDLVL, &a.progress.DAMAGELVL, &a.progress.ENERGYLVL,
                        &a.progress.RELODINGLVL};
    // Columns 0 to 7 were read above. The ten numbers take 8 to 17, which leaves col at 18 for the
    // final text column.
    int col = 8;
    for (double* f : fields) *f = sqlite3_column_double(s, col++);
    a.progress.AllShipBuyChecker = Text(s, col);
    result.account = std::move(a);
    return result;
}

FindResult SqliteAccountStore::FindByEmail(std::string_view email) {
    return FindBy(byEmail_, email);
}

FindResult SqliteAccountStore::FindByPlayerName(std::string_view playerName) {
    return FindBy(byName_, playerName);
}

// The queue holds a pointer to a record on this thread's stack, so the method must not return
// before done is set. Say A is committing when B and C arrive: both wait, then whichever wakes
// first commits the two together, and the other finds its record done.
SaveResult SqliteAccountStore::SaveProgress(std::string_view playerName, const PlayerProgress& p) {
    PendingSave me{playerName, &p};
    std::unique_lock queue(queueMutex_);
    queue_.push_back(&me);
    // The first waiter to find no commit running commits everything queued so far; the
    // others sleep until a commit has taken care of them.
    while (!me.done) {
        if (committing_) {
            queueDone_.wait(queue);
            continue;
        }
        // Set under queueMutex_, so only one thread at a time runs a batch taken from the queue.
        committing_ = true;
        std::vector<PendingSave*> batch;
        batch.swap(queue_);
        // Released during the commit, so that new saves can queue up and form the next batch.
        queue.unlock();
        CommitBatch(batch);
        queue.lock();
        // The results were written by CommitBatch. Setting done under the lock before notifying
        // means that a waiter cannot miss it between its test and its sleep.
        for (PendingSave* s : batch) s->done = true;
        committing_ = false;
        queueDone_.notify_all();
    }
    return me.result;
}

// Skips the queue, since the caller already has a batch; mutex_ in CommitBatch keeps it apart from
// commits made by SaveProgress. The results come back in the order of the items.
std::vector<SaveResult> SqliteAccountStore::SaveProgressBatch(const std::vector<SaveItem>& items) {
    std::vector<PendingSave> pending;
    pending.reserve(items.size());
    for (const SaveItem& item : items) pending.push_back({item.playerName, &item.progress});
    std::vector<PendingSave*> batch;
    // Pointers are taken only after pending is complete, because a growing vector could move its
    // elements.
    for (auto& p : pending) batch.push_back(&p);
    CommitBatch(batch);
    std::vector<SaveResult> results;
    for (const auto& p : pending) results.push_back(p.result);
    return results;
}

// The batch in one transaction. A save that fails alone (a constraint) is rolled back alone
// and the rest commit; a failure that takes the whole transaction with it (SQLite rolls back
// on some errors, and a later statement would then commit on its own) fails every save of
// that try, and the batch is tried again without the save that caused it. A save is Saved
// only once the COMMIT holding it has succeeded.
void SqliteAccountStore::CommitBatch(const std::vector<PendingSave*>& batch) {
    std::lock_guard lock(mutex_);
    for (PendingSave* pending : batch) pending->result = SaveResult::Failed;
    if (!save_) return;
    std::vector<PendingSave*> todo = batch;
    for (int attempt = 0; attempt < kCommitAttempts && !todo.empty(); ++attempt) {
        PendingSave* culprit = nullptr;
        if (TryCommit(todo, culprit) || !culprit) return;
        todo.erase(std::find(todo.begin(), todo.end(), culprit));
    }
}

bool SqliteAccountStore::TryCommit(const std::vector<PendingSave*>& todo, PendingSave*& culprit) {
    auto run = [](sqlite3_stmt* s) {
        StatementUse use{s};
        return sqlite3_step(s);
    };
    auto failAll = [&] {
        for (PendingSave* pending : todo) pending->result = SaveResult::Failed;
        if (!sqlite3_get_autocommit(db_)) run(rollback_);
        return false;
    };
    // A transaction left open by anything before is not ours to commit.
    if (!sqlite3_get_autocommit(db_)) run(rollback_);
    if (run(begin_) != SQLITE_DONE) {
        Fail("begin");
        return failAll();
    }
    for (PendingSave* pending : todo) {
        StatementUse use{save_};
        BindProgress(save_, 1, *pending->progress);
        BindText(save_, 12, pending->playerName);
        if (sqlite3_step(save_) == SQLITE_DONE) {
            pending->result =
                sqlite3_changes(db_) > 0 ? SaveResult::Saved : SaveResult::NoSuchPlayer;
            continue;
        }
        Fail("save");
        pending->result = SaveResult::Failed;
        if (sqlite3_get_autocommit(db_)) {
            culprit = pending;
            return failAll();
        }
    }
    // A COMMIT that finds the database busy leaves the transaction open and may be retried.
    int rc = run(commit_);
    for (int retry = 0; rc == SQLITE_BUSY && retry < kCommitAttempts; ++retry) rc = run(commit_);
    if (rc != SQLITE_DONE) {
        Fail("commit");
        return failAll();
    }
    return true;
}

bool SqliteAccountStore::PutSession(std::string_view tokenHash, std::string_view playerName,
                                    std::int64_t expiresAt, std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (!putSession_) return false;
    {
        // Each stored or renewed session first clears out the expired ones, so no separate
        // clean-up job is needed. A failed purge is only logged, as it does not affect the session
        // being stored. The inner scope resets the statement before the insert.
        StatementUse use{purgeSessions_};
        sqlite3_bind_int64(purgeSessions_, 1, now);
        if (sqlite3_step(purgeSessions_) != SQLITE_DONE) Fail("session purge");
    }
    StatementUse use{putSession_};
    BindText(putSession_, 1, tokenHash);
    BindText(putSession_, 2, playerName);
    sqlite3_bind_int64(putSession_, 3, expiresAt);
    if (sqlite3_step(putSession_) != SQLITE_DONE) {
        Fail("session insert");
        return false;
    }
    return true;
}

// Leaves playerName empty both for an unknown or expired token and for a storage error; failed is
// set only for the error.
SessionLookup SqliteAccountStore::FindSession(std::string_view tokenHash, std::int64_t now) {
    std::lock_guard lock(mutex_);
    SessionLookup result;
    if (!findSession_) {
        result.failed = true;
        return result;
    }
    StatementUse use{findSession_};
    BindText(findSession_, 1, tokenHash);
    sqlite3_bind_int64(findSession_, 2, now);
    const int rc = sqlite3_step(findSession_);
    if (rc == SQLITE_ROW) {
        result.playerName = Text(findSession_, 0);
    } else if (rc != SQLITE_DONE) {
        Fail("session look-up");
        result.failed = true;
    }
    return result;
}

// Prepares its statement on each call instead of keeping it, and returns -1 when the count cannot
// be read, so that 0 still means no live sessions.
std::int64_t SqliteAccountStore::CountSessions(std::int64_t now) {
    std::lock_guard lock(mutex_);
    if (!db_) return -1;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT COUNT(*) FROM sessions WHERE expires_at >= ?", -1, &stmt,
                           nullptr) != SQLITE_OK)
        return -1;
    sqlite3_bind_int64(stmt, 1, now);
    const std::int64_t n = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return n;
}

// False until Migrate has prepared the statement. The query reads no table, so its answer does not
// depend on the stored data.
bool SqliteAccountStore::Ping() {
    std::lock_guard lock(mutex_);
    if (!ping_) return false;
    StatementUse use{ping_};
    return sqlite3_step(ping_) == SQLITE_ROW;
}

}  // namespace orv
