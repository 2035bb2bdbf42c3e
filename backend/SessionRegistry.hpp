#pragma once
// Login sessions: an unguessable token handed out in a cookie at an accepted login, mapped
// to the player it belongs to. Progress saves are only accepted for that player. Sessions
// are kept in the database (under a hash of the token, never the token itself), so a
// restart of the backend does not silently turn every player's saves into refusals; a
// memory cache answers the frequent look-ups.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace orv {

class AccountStore;

class SessionRegistry {
public:
    /// Sessions expire `lifetime` after their last renewal (renewed at most hourly on use); at
    /// most `cacheCapacity` are cached (the database keeps the rest).
    SessionRegistry(AccountStore& store, std::chrono::seconds lifetime, std::size_t cacheCapacity);

    /// A fresh token (64 hex digits) for `playerName`; "" when it could not be stored.
    [[nodiscard]] std::string Create(const std::string& playerName, std::int64_t now = UnixNow());
    /// The player of a live session; nothing for an unknown or expired token.
    [[nodiscard]] std::optional<std::string> PlayerOf(const std::string& token,
                                                      std::int64_t now = UnixNow());

    static std::int64_t UnixNow();
    /// Sessions held in the cache now.
    std::size_t CachedCount();

private:
    struct Cached {
        std::string playerName;
        std::int64_t expiresAt;
        std::int64_t renewedAt;
    };
    static std::string HashToken(const std::string& token);
    void Remember(const std::string& token, Cached entry);

    AccountStore& store_;
    std::int64_t lifetime_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::unordered_map<std::string, Cached> cache_;
};

}  // namespace orv
