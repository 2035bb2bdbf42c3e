#pragma once
// Login sessions: an unguessable token handed out in a cookie at an accepted login, mapped
// to the player it belongs to. Progress saves are only accepted for that player.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace orv {

class SessionRegistry {
public:
    using Clock = std::chrono::steady_clock;

    /// Sessions expire `lifetime` after their last use; at most `capacity` are kept (the
    /// least recently used go first).
    SessionRegistry(std::chrono::seconds lifetime, std::size_t capacity);

    /// A fresh token (64 hex digits) for `playerName`.
    [[nodiscard]] std::string Create(const std::string& playerName,
                                     Clock::time_point now = Clock::now());
    /// The player of a live session, refreshing its expiry; nothing for an unknown token.
    [[nodiscard]] std::optional<std::string> PlayerOf(const std::string& token,
                                                      Clock::time_point now = Clock::now());

private:
    struct Session {
        std::string playerName;
        Clock::time_point lastUse;
    };
    void EvictOldest();

    std::chrono::seconds lifetime_;
    std::size_t capacity_;
    std::mutex mutex_;
    std::unordered_map<std::string, Session> sessions_;
};

}  // namespace orv
