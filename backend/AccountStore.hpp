#pragma once
// Where the backend keeps its accounts and their saved progress. One interface for every
// database so that the server and its tests do not care which one is behind it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class Log;

/// The progress fields a save writes and a login returns, under the game's own names.
struct PlayerProgress {
    double choosechar = 0;
    double SLVL = 1;
    double money = 0;
    double LASERLVL = 0;
    double MAXHPLVL = 0;
    double SPEEDLVL = 0;
    double LASERSPEEDLVL = 0;
    double DAMAGELVL = 0;
    double ENERGYLVL = 0;
    double RELODINGLVL = 0;
    std::string AllShipBuyChecker;

    bool operator==(const PlayerProgress&) const = default;
};

/// What registration stores. `email` is already normalised (lower case), `passwordHash` is
/// the encoded Argon2id string; the clear password never reaches a store.
struct NewAccount {
    std::string email;
    std::string passwordHash;
    std::string playerName;
    std::string dateOfBirth;
    std::string regDate;  ///< "YYYY-MM-DD", UTC
    std::string regTime;  ///< "HH:MM:SS", UTC
    PlayerProgress progress;
};

/// One stored account.
struct Account {
    std::int64_t id = 0;
    std::string email;
    std::string passwordHash;
    std::string playerName;
    std::string dateOfBirth;
    std::string regDate;
    std::string regTime;
    std::string position;
    PlayerProgress progress;
};

/// One save of a batch.
struct SaveItem {
    std::string playerName;
    PlayerProgress progress;
};

enum class CreateResult { Created, EmailTaken, NameTaken, Failed };
enum class SaveResult { Saved, NoSuchPlayer, Failed };

/// Outcome of a look-up: an account, none, or a storage failure.
struct FindResult {
    bool failed = false;
    std::optional<Account> account;
};

/// Outcome of a session look-up: the session's player, none, or a storage failure.
struct SessionLookup {
    bool failed = false;
    std::optional<std::string> playerName;
};

/// Thread-safe: the server calls it from all of its request threads at once.
class AccountStore {
public:
    virtual ~AccountStore() = default;

    /// Brings the schema up to date. Called once before serving; false (logged) on failure.
    [[nodiscard]] virtual bool Migrate() = 0;
    /// Adds an account unless its e-mail or player name is taken.
    [[nodiscard]] virtual CreateResult CreateAccount(const NewAccount& account) = 0;
    /// The account registered under the normalised e-mail address.
    [[nodiscard]] virtual FindResult FindByEmail(std::string_view email) = 0;
    /// The account with this exact player name.
    [[nodiscard]] virtual FindResult FindByPlayerName(std::string_view playerName) = 0;
    /// Overwrites the player's progress. Durable once it returns Saved.
    [[nodiscard]] virtual SaveResult SaveProgress(std::string_view playerName,
                                                  const PlayerProgress& progress) = 0;
    /// Overwrites the progress of every item, in order, in one transaction: one flush for
    /// the lot. One result per item; durable once returned Saved.
    [[nodiscard]] virtual std::vector<SaveResult> SaveProgressBatch(
        const std::vector<SaveItem>& items) = 0;
    /// Stores (or renews) a login session under the hash of its token; `expiresAt` is in
    /// Unix seconds. Sessions expired at `now` are deleted on the way.
    [[nodiscard]] virtual bool PutSession(std::string_view tokenHash, std::string_view playerName,
                                          std::int64_t expiresAt, std::int64_t now) = 0;
    /// The player of the session with this token hash, unless it expired before `now`.
    [[nodiscard]] virtual SessionLookup FindSession(std::string_view tokenHash,
                                                    std::int64_t now) = 0;
    /// True when the database answers.
    [[nodiscard]] virtual bool Ping() = 0;
    /// Unexpired sessions at `now` (every process's); -1 when they cannot be counted.
    [[nodiscard]] virtual std::int64_t CountSessions(std::int64_t now) = 0;

    /// True when rate-limit buckets and speech clips live in the database, so that every
    /// backend process on it sees the same ones. Otherwise each process keeps its own in
    /// memory and the calls below answer nothing.
    [[nodiscard]] virtual bool Shared() const { return false; }
    /// Refills the token bucket `bucket` on the database's clock (at most `burst` tokens,
    /// `perSecond` more a second); when it then holds at least `need` tokens, takes `take`
    /// (never below empty). Whether it held `need`; nothing on a storage failure.
    [[nodiscard]] virtual std::optional<bool> SpendToken(std::string_view bucket, double perSecond,
                                                         double burst, double need, double take) {
        (void)bucket, (void)perSecond, (void)burst, (void)need, (void)take;
        return std::nullopt;
    }
    /// Stores the latest speech clip of `client`, dropping clips unused for `lifetime`
    /// seconds and the least recently used beyond `capacity`.
    [[nodiscard]] virtual bool PutSpeechClip(std::string_view client, const std::string& mp3,
                                             std::int64_t lifetime, std::size_t capacity) {
        (void)client, (void)mp3, (void)lifetime, (void)capacity;
        return false;
    }
    /// The client's clip if it was used within `lifetime` seconds (and marks it used).
    [[nodiscard]] virtual std::optional<std::string> GetSpeechClip(std::string_view client,
                                                                   std::int64_t lifetime) {
        (void)client, (void)lifetime;
        return std::nullopt;
    }
    /// Schema version after Migrate.
    [[nodiscard]] virtual int SchemaVersion() = 0;
};

/// Opens the store a `--db` value names: "sqlite:PATH" (or a bare path) or a
/// "postgresql://" / "postgres://" URL. Null (logged) when it cannot be opened or names
/// another scheme.
[[nodiscard]] std::unique_ptr<AccountStore> OpenAccountStore(std::string_view url, Log& log,
                                                             int connections);
/// Why the store a `--db` value names is not supported, or "" when it is.
[[nodiscard]] std::string DatabaseUrlProblem(std::string_view url);

}  // namespace orv
