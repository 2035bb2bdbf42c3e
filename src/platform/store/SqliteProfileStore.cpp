/*
 * Keeps typed values in a map and mirrors them to one SQLite table. Open runs TryOpen, which
 * checks the file and, when it is usable, ends in LoadRows, directly or through CreateSchema;
 * LoadRows fills values_ and prepares the two statements that Flush needs. Getters read only the
 * map, while setters and DeleteKey change the map and note the key in dirty_ for the next Flush.
 * The connection is opened without SQLite's own mutex and the class has no lock, so calls on one
 * store must not overlap between threads.
 */
#include "platform/store/SqliteProfileStore.hpp"

#include <sqlite3.h>

#include <cassert>
#include <climits>
#include <limits>

#include "core/Log.hpp"
#include "platform/store/PrivateFile.hpp"

namespace orv {

namespace fs = std::filesystem;

namespace {
// Marks the file as ours, so a foreign SQLite file is never mistaken for a profile ("ORVP").
constexpr int kApplicationId = 0x4F525650;
constexpr int kSchemaVersion = 1;

// These numbers are stored in the kind column and must equal the positions in the Value variant:
// WriteKey stores value.index() and LoadRows reads it back as a Kind. Reordering either one would
// make existing files load with the wrong types.
enum class Kind : int { Float = 0, Int = 1, String = 2 };

// An extended result code keeps its primary code in the low byte. SQLITE_CORRUPT_VTAB, for
// example, is 267, and 267 & 0xff gives 11, which is SQLITE_CORRUPT.
bool IsDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// Null for a missing key and also for a value of another type. GetInt on a key written by SetFloat
// therefore returns the default; nothing is converted.
template <class T, class Map>
const T* Find(const Map& map, std::string_view key) {
    auto it = map.find(key);
    return it == map.end() ? nullptr : std::get_if<T>(&it->second);
}

/// Runs a one-row integer pragma or query; false when it fails.
bool QueryInt(sqlite3* db, const char* sql, sqlite3_int64& out, int& rc) {
    sqlite3_stmt* stmt = nullptr;
    rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        // A query without a row ends in SQLITE_DONE, which counts as failure here and leaves `out`
        // unchanged.
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW) {
            out = sqlite3_column_int64(stmt, 0);
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(stmt);
    return rc == SQLITE_OK;
}
}  // namespace

SqliteProfileStore::SqliteProfileStore(fs::path path, Log& log)
    : path_(std::move(path)), log_(log) {}

SqliteProfileStore::~SqliteProfileStore() {
    // Flush needs the connection and the prepared statements, so it has to run before Close.
    Flush();
    Close();
}

std::unique_ptr<SqliteProfileStore> SqliteProfileStore::Open(const fs::path& dataDir, Log& log) {
    std::unique_ptr<SqliteProfileStore> store(
        new SqliteProfileStore(dataDir / std::string(kFileName), log));
    std::string why;
    OpenOutcome outcome = store->TryOpen(why);
    if (outcome == OpenOutcome::Damaged) {
        // Closing first means this store holds no handle on the files being renamed. The
        // companions move along with the database, since a journal left behind could be taken for
        // that of the new file with the same name.
        store->Close();
        std::string error;
        fs::path aside = SetAsideFile(store->path_, {"-journal", "-wal", "-shm"}, error);
        if (aside.empty()) {
            log.Error("[ProfileStore] " + store->path_.string() + " is unreadable (" + why +
                      ") and could not be moved aside: " + error);
            return nullptr;
        }
        log.Warning("[ProfileStore] " + store->path_.string() + " is unreadable (" + why +
                    "); moved it to " + aside.filename().string() +
                    " and starting with an empty profile");
        // The name is free now, so this attempt starts from a newly created file. A second Damaged
        // is not retried; it ends as an error below.
        outcome = store->TryOpen(why);
    }
    if (outcome != OpenOutcome::Ready) {
        log.Error("[ProfileStore] cannot open " + store->path_.string() + ": " + why);
        return nullptr;
    }
    return store;
}

SqliteProfileStore::OpenOutcome SqliteProfileStore::TryOpen(std::string& why) {
    // The open flags below lack SQLITE_OPEN_CREATE, so the file must exist by then. Creating it
    // here fixes its mode at 0600, and SQLite accepts an empty file as an empty database.
    if (!CreatePrivateFile(path_, why)) return OpenOutcome::Failed;
    int rc = sqlite3_open_v2(path_.c_str(), &db_,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails; it carries the message and
        // still has to be closed.
        why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
        Close();
        return OpenOutcome::Failed;
    }
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 2000);

    // A rollback journal with full sync: a commit is on disk when Flush returns, and the file
    // at rest is one file. secure_delete overwrites deleted values instead of leaving them in
    // free pages.
    if (!Exec("PRAGMA journal_mode=DELETE") || !Exec("PRAGMA synchronous=FULL") ||
        !Exec("PRAGMA secure_delete=ON")) {
        // SQLite reads the file lazily, so one that is no database can pass the open call and
        // first be noticed here.
        rc = sqlite3_extended_errcode(db_);
        why = sqlite3_errmsg(db_);
        return IsDamage(rc) ? OpenOutcome::Damaged : OpenOutcome::Failed;
    }

    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &check, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(check);
    if (rc == SQLITE_ROW) {
        const unsigned char* verdict = sqlite3_column_text(check, 0);
        const bool ok =
            verdict != nullptr && std::string_view(reinterpret_cast<const char*>(verdict)) == "ok";
        sqlite3_finalize(check);
        if (!ok) {
            why = "integrity check failed";
            return OpenOutcome::Damaged;
        }
    } else {
        sqlite3_finalize(check);
        why = sqlite3_errmsg(db_);
        return IsDamage(rc) ? OpenOutcome::Damaged : OpenOutcome::Failed;
    }

    sqlite3_int64 appId = 0, version = 0, objects = 0;
    if (!QueryInt(db_, "PRAGMA application_id", appId, rc) ||
        !QueryInt(db_, "PRAGMA user_version", version, rc) ||
        !QueryInt(db_, "SELECT count(*) FROM sqlite_schema", objects, rc)) {
        why = sqlite3_errmsg(db_);
        return IsDamage(rc) ? OpenOutcome::Damaged : OpenOutcome::Failed;
    }
    // Id 0 with no objects is a file just created, or one whose CreateSchema never committed. Id 0
    // with tables in it belongs to something else and is turned away by the next check.
    if (appId == 0 && objects == 0) return CreateSchema(why);
    if (appId != kApplicationId) {
        why = "not a profile database";
        return OpenOutcome::Damaged;
    }
    // An intact file with another version also counts as Damaged, so Open moves it aside and its
    // content is kept.
    if (version != kSchemaVersion) {
        why = "unknown profile format " + std::to_string(version);
        return OpenOutcome::Damaged;
    }
    return LoadRows(why);
}

SqliteProfileStore::OpenOutcome SqliteProfileStore::CreateSchema(std::string& why) {
    const bool ok = Exec("BEGIN IMMEDIATE") &&
                    Exec(
                        "CREATE TABLE profile(key TEXT PRIMARY KEY NOT NULL, "
                        "kind INTEGER NOT NULL, value) WITHOUT ROWID") &&
                    Exec(("PRAGMA application_id=" + std::to_string(kApplicationId)).c_str()) &&
                    Exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str()) &&
                    Exec("COMMIT");
    if (!ok) {
        why = sqlite3_errmsg(db_);
        Exec("ROLLBACK");
        return OpenOutcome::Failed;
    }
    return LoadRows(why);
}

SqliteProfileStore::OpenOutcome SqliteProfileStore::LoadRows(std::string& why) {
    sqlite3_stmt* select = nullptr;
    int rc = sqlite3_prepare_v2(db_, "SELECT key, kind, value FROM profile", -1, &select, nullptr);
    int skipped = 0;
    values_.clear();
    if (rc == SQLITE_OK) rc = sqlite3_step(select);
    for (; rc == SQLITE_ROW; rc = sqlite3_step(select)) {
        const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(select, 0));
        std::string key(keyText ? keyText : "",
                        static_cast<std::size_t>(sqlite3_column_bytes(select, 0)));
        // The type is read before the value is fetched, because a converting column call could
        // make it meaningless.
        const int type = sqlite3_column_type(select, 2);
        switch (static_cast<Kind>(sqlite3_column_int(select, 1))) {
            case Kind::Float:
                // SQLite stores NaN as NULL.
                if (type == SQLITE_NULL) {
                    values_.insert_or_assign(std::move(key),
                                             std::numeric_limits<float>::quiet_NaN());
                } else if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
                    values_.insert_or_assign(std::move(key),
                                             static_cast<float>(sqlite3_column_double(select, 2)));
                } else {
                    ++skipped;
                }
                break;
            case Kind::Int: {
                const sqlite3_int64 v = sqlite3_column_int64(select, 2);
                // SQLite integers have 64 bits. A stored 2147483648 is one above INT_MAX, so that
                // row is skipped instead of being cut down to a wrong number.
                if (type == SQLITE_INTEGER && v >= INT_MIN && v <= INT_MAX) {
                    values_.insert_or_assign(std::move(key), static_cast<int>(v));
                } else {
                    ++skipped;
                }
                break;
            }
            case Kind::String:
                if (type == SQLITE_TEXT) {
                    const char* text =
                        reinterpret_cast<const char*>(sqlite3_column_text(select, 2));
                    values_.insert_or_assign(
                        std::move(key),
                        std::string(text ? text : "",
                                    static_cast<std::size_t>(sqlite3_column_bytes(select, 2))));
                } else {
                    ++skipped;
                }
                break;
            default:
                ++skipped;
                break;
        }
    }
    sqlite3_finalize(select);
    // The loop stops on the first code other than SQLITE_ROW, including a failed prepare. Only
    // SQLITE_DONE means that the whole table was read, so a partial map is dropped.
    if (rc != SQLITE_DONE) {
        why = sqlite3_errmsg(db_);
        values_.clear();
        // Our own file without its table, or with rows SQLite cannot read, is damage.
        return (IsDamage(rc) || (rc & 0xff) == SQLITE_ERROR) ? OpenOutcome::Damaged
                                                             : OpenOutcome::Failed;
    }
    // Skipped rows stay in the file, because their keys are not put in dirty_. A later Set on such
    // a key overwrites its row.
    if (skipped > 0) {
        log_.Warning("[ProfileStore] ignored " + std::to_string(skipped) +
                     " unreadable entries in " + path_.string());
    }

    rc = sqlite3_prepare_v3(db_,
                            "INSERT INTO profile(key, kind, value) VALUES(?1, ?2, ?3) "
                            "ON CONFLICT(key) DO UPDATE SET kind = ?2, value = ?3",
                            -1, SQLITE_PREPARE_PERSISTENT, &upsert_, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_prepare_v3(db_, "DELETE FROM profile WHERE key = ?1", -1,
                                SQLITE_PREPARE_PERSISTENT, &erase_, nullptr);
    }
    if (rc != SQLITE_OK) {
        why = sqlite3_errmsg(db_);
        return OpenOutcome::Failed;
    }
    return OpenOutcome::Ready;
}

void SqliteProfileStore::Close() {
    // Statements go first, since sqlite3_close refuses to close a connection that still has some.
    // Finalizing null does nothing and the pointers are reset, so Close may run repeatedly, as it
    // does when Open retries.
    sqlite3_finalize(upsert_);
    sqlite3_finalize(erase_);
    upsert_ = erase_ = nullptr;
    if (db_) sqlite3_close(db_);
    db_ = nullptr;
}

bool SqliteProfileStore::Exec(const char* sql) {
    return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

float SqliteProfileStore::GetFloat(std::string_view key, float defaultValue) const {
    const float* v = Find<float>(values_, key);
    return v ? *v : defaultValue;
}

int SqliteProfileStore::GetInt(std::string_view key, int defaultValue) const {
    const int* v = Find<int>(values_, key);
    return v ? *v : defaultValue;
}

std::string SqliteProfileStore::GetString(std::string_view key,
                                          std::string_view defaultValue) const {
    const std::string* v = Find<std::string>(values_, key);
    return v ? *v : std::string(defaultValue);
}

void SqliteProfileStore::SetFloat(std::string_view key, float value) {
    Set(key, value);
}
void SqliteProfileStore::SetInt(std::string_view key, int value) {
    Set(key, value);
}
void SqliteProfileStore::SetString(std::string_view key, std::string_view value) {
    Set(key, std::string(value));
}

void SqliteProfileStore::Set(std::string_view key, Value value) {
    auto [it, inserted] = values_.insert_or_assign(std::string(key), std::move(value));
    // dirty_ holds keys, not operations: three sets of one key before a flush cause one write, of
    // the last value.
    dirty_.insert(it->first);
}

bool SqliteProfileStore::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

void SqliteProfileStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it == values_.end()) return;
    // The key is copied into dirty_ before erase destroys the map entry that `it` points to.
    dirty_.insert(it->first);
    values_.erase(it);
}

// Writes the key's present state: a key missing from values_ is deleted, any other is inserted or
// updated. A key both set and deleted since the last flush leads to a DELETE that may match no
// row, which still ends in SQLITE_DONE.
bool SqliteProfileStore::WriteKey(const std::string& key) {
    assert(key.size() <= static_cast<std::size_t>(INT_MAX));
    auto it = values_.find(key);
    sqlite3_stmt* stmt = it == values_.end() ? erase_ : upsert_;
    // SQLITE_STATIC lets SQLite read the caller's bytes without copying them, so the key and the
    // map entry must stay unchanged until the step is done.
    sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
    if (it != values_.end()) {
        const Value& value = it->second;
        sqlite3_bind_int(stmt, 2, static_cast<int>(value.index()));
        if (const float* f = std::get_if<float>(&value)) {
            sqlite3_bind_double(stmt, 3, *f);
        } else if (const int* i = std::get_if<int>(&value)) {
            sqlite3_bind_int(stmt, 3, *i);
        } else {
            const std::string& s = std::get<std::string>(value);
            if (s.size() > static_cast<std::size_t>(INT_MAX)) return false;
            sqlite3_bind_text(stmt, 3, s.data(), static_cast<int>(s.size()), SQLITE_STATIC);
        }
    }
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return rc == SQLITE_DONE;
}

bool SqliteProfileStore::Flush() {
    if (dirty_.empty()) return true;
    if (db_ == nullptr) return false;  // only a store that failed to open has no connection
    // IMMEDIATE takes the write lock at the start, waiting up to the 2000 ms busy timeout. dirty_
    // is cleared only after COMMIT succeeds, so a failed flush keeps its keys for the next
    // attempt.
    bool ok = Exec("BEGIN IMMEDIATE");
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) ok = WriteKey(*it);
    if (ok) ok = Exec("COMMIT");
    if (!ok) {
        // The message names the failure, never a value.
        log_.Error("[ProfileStore] flush to " + path_.string() + " failed: " + sqlite3_errmsg(db_));
        // After some errors, such as a full disk, SQLite may already have rolled back, and a
        // failed BEGIN opened nothing. Autocommit is on in both cases, and a ROLLBACK would itself
        // fail.
        if (!sqlite3_get_autocommit(db_)) Exec("ROLLBACK");
        return false;
    }
    dirty_.clear();
    return true;
}

}  // namespace orv
