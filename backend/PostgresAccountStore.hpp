#pragma once
// Accounts in PostgreSQL through libpq: a small pool of connections, each with the
// statements prepared once, so request threads never wait on one another's queries.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "backend/AccountStore.hpp"

struct pg_conn;
struct pg_result;

namespace orv {

class PostgresAccountStore final : public AccountStore {
public:
    /// Connects `connections` times to `url` (a libpq connection URI). Check `IsOpen`.
    PostgresAccountStore(const std::string& url, int connections, Log& log);
    ~PostgresAccountStore() override;
    // The object holds raw connection pointers together with the mutex that guards their use, so a
    // copy would leave two pools handing out the same connections.
    PostgresAccountStore(const PostgresAccountStore&) = delete;
    PostgresAccountStore& operator=(const PostgresAccountStore&) = delete;

    // True once at least one connection is listed; it does not tell whether that connection still
    // answers.
    bool IsOpen() const { return !all_.empty(); }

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
    bool Shared() const override { return true; }
    // An empty optional is not a refusal: RateLimiter::Spend then falls through to its own
    // in-memory bucket.
    std::optional<bool> SpendToken(std::string_view bucket, double perSecond, double burst,
                                   double need, double take) override;
    bool PutSpeechClip(std::string_view client, const std::string& mp3, std::int64_t lifetime,
                       std::size_t capacity) override;
    std::optional<std::string> GetSpeechClip(std::string_view client,
                                             std::int64_t lifetime) override;
    int SchemaVersion() override;

private:
    class Lease;
    pg_conn* Acquire();
    void Release(pg_conn* conn);
    bool PrepareAll(pg_conn* conn);
    bool EnsureHealthy(Lease& lease);
    bool Reconnect(Lease& lease);
    pg_result* RunIdempotent(Lease& lease, const char* name,
                             const std::vector<std::string>& params);
    SaveResult SaveOne(Lease& lease, std::string_view playerName, const PlayerProgress& progress);
    bool PipelineSaves(pg_conn* conn, const std::vector<SaveItem>& items,
                       const std::vector<std::size_t>& order, std::vector<SaveResult>& rows,
                       std::string& sqlstate);

    /// Tries a transaction gets when the database aborts it for a deadlock or a conflict.
    static constexpr int kSaveAttempts = 5;
    FindResult FindBy(const char* statement, std::string_view key);

    Log& log_;
    std::string url_;
    std::mutex mutex_;
    std::condition_variable available_;
    std::vector<pg_conn*> all_;
    std::vector<pg_conn*> idle_;
    std::atomic<bool> prepared_{false};
    std::atomic<std::int64_t> lastPurge_{0};  ///< steady seconds of the last bucket purge
};

}  // namespace orv
