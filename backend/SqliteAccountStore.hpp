#pragma once
// Accounts in one SQLite file: WAL journal, synchronous=NORMAL (a committed save survives a
// crash of the process), one connection behind a lock since SQLite has a single writer.
// Saves that arrive while another commit runs are committed together in the next
// transaction (group commit); each caller still returns only once its own save is durable.
// The WAL is checkpointed into the database by a thread of its own on its own connection, so
// the checkpoint's flushes never stall a commit.
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backend/AccountStore.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace orv {

class SqliteAccountStore final : public AccountStore {
public:
    /// Opens (creating when absent) the database file at `path`. Check `IsOpen` afterwards.
    SqliteAccountStore(const std::string& path, Log& log);
    ~SqliteAccountStore() override;
    SqliteAccountStore(const SqliteAccountStore&) = delete;
    SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

    bool IsOpen() const { return db_ != nullptr; }

    bool Migrate() override;
    CreateResult CreateAccount(const NewAccount& account) override;
    FindResult FindByEmail(std::string_view email) override;
    FindResult FindByPlayerName(std::string_view playerName) override;
    SaveResult SaveProgress(std::string_view playerName, const PlayerProgress& progress) override;
    std::vector<SaveResult> SaveProgressBatch(const std::vector<SaveItem>& items) override;
    bool PutSession(std::string_view tokenHash, std::string_view playerName, std::int64_t expiresAt,
                    std::int64_t now) override;
    SessionLookup FindSession(std::string_view tokenHash, std::int64_t now) override;
    bool Ping() override;
    std::int64_t CountSessions(std::int64_t now) override;
    int SchemaVersion() override;

private:
    struct PendingSave {
        std::string_view playerName;
        const PlayerProgress* progress;
        SaveResult result = SaveResult::Failed;
        bool done = false;
    };
    void CommitBatch(const std::vector<PendingSave*>& batch);
    bool TryCommit(const std::vector<PendingSave*>& todo, PendingSave*& culprit);
    static constexpr int kCommitAttempts = 3;
    bool Exec(const char* sql);
    bool Prepare();
    FindResult FindBy(sqlite3_stmt* stmt, std::string_view key);
    void Fail(const char* what);

    void Checkpoints();

    Log& log_;
    std::string path_;
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* byEmail_ = nullptr;
    sqlite3_stmt* byName_ = nullptr;
    sqlite3_stmt* save_ = nullptr;
    sqlite3_stmt* ping_ = nullptr;
    sqlite3_stmt* putSession_ = nullptr;
    sqlite3_stmt* findSession_ = nullptr;
    sqlite3_stmt* purgeSessions_ = nullptr;
    sqlite3_stmt* begin_ = nullptr;
    sqlite3_stmt* commit_ = nullptr;
    sqlite3_stmt* rollback_ = nullptr;

    std::mutex queueMutex_;
    std::condition_variable queueDone_;
    std::vector<PendingSave*> queue_;
    bool committing_ = false;

    sqlite3* checkpointDb_ = nullptr;
    std::mutex checkpointMutex_;
    std::condition_variable checkpointWake_;
    bool checkpointStop_ = false;
    std::thread checkpointer_;
};

}  // namespace orv
