#include "backend/SessionRegistry.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

namespace orv {

SessionRegistry::SessionRegistry(std::chrono::seconds lifetime, std::size_t capacity)
    : lifetime_(lifetime), capacity_(std::max<std::size_t>(1, capacity)) {
    if (sodium_init() < 0) std::abort();  // no usable randomness: tokens would be guessable
}

std::string SessionRegistry::Create(const std::string& playerName, Clock::time_point now) {
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    std::string token(hex);
    std::lock_guard lock(mutex_);
    if (sessions_.size() >= capacity_) {
        std::erase_if(sessions_, [&](const auto& e) { return now - e.second.lastUse > lifetime_; });
        if (sessions_.size() >= capacity_) EvictOldest();
    }
    sessions_[token] = Session{playerName, now};
    return token;
}

std::optional<std::string> SessionRegistry::PlayerOf(const std::string& token,
                                                     Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(token);
    if (it == sessions_.end()) return std::nullopt;
    if (now - it->second.lastUse > lifetime_) {
        sessions_.erase(it);
        return std::nullopt;
    }
    it->second.lastUse = now;
    return it->second.playerName;
}

void SessionRegistry::EvictOldest() {
    auto oldest = std::min_element(
        sessions_.begin(), sessions_.end(),
        [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
    if (oldest != sessions_.end()) sessions_.erase(oldest);
}

}  // namespace orv
