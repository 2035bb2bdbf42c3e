/*
 * Issues random session tokens and resolves them to player names, with a bounded memory cache in
 * front of the AccountStore. Create writes the token's hash to the store and then caches the
 * session. PlayerOf answers from the cache while the last renewal is recent, and otherwise goes to
 * the store, extends the expiry and caches the result again. The mutex guards only the cache and
 * is not held during store calls.
 */
#include "backend/SessionRegistry.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

#include "backend/AccountStore.hpp"

namespace orv {
namespace {
constexpr std::int64_t kRenewAfter = 3600;  // seconds between expiry renewals of a used session
}  // namespace

SessionRegistry::SessionRegistry(AccountStore& store, std::chrono::seconds lifetime,
                                 std::size_t cacheCapacity)
    : store_(store),
      lifetime_(lifetime.count()),
      capacity_(std::max<std::size_t>(1, cacheCapacity)) {
    if (sodium_init() < 0) std::abort();  // no usable randomness: tokens would be guessable
}

std::int64_t SessionRegistry::UnixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// An unkeyed 32-byte BLAKE2b digest written as 64 hex digits plus a terminating zero. The same
// token must give the same hash in each process, or stored sessions could not be found after a
// restart.
std::string SessionRegistry::HashToken(const std::string& token) {
    unsigned char digest[32];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()),
                       token.size(), nullptr, 0);
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return hex;
}

std::size_t SessionRegistry::CachedCount() {
    std::lock_guard lock(mutex_);
    return cache_.size();
}

void SessionRegistry::Remember(const std::string& token, Cached entry) {
    std::lock_guard lock(mutex_);
    // A token already cached is overwritten in place, so it needs no room and evicts nothing.
    if (cache_.size() >= capacity_ && !cache_.contains(token)) {
        // Drop the entry closest to expiry; the database still has it.
        auto victim = std::min_element(
            cache_.begin(), cache_.end(),
            [](const auto& a, const auto& b) { return a.second.expiresAt < b.second.expiresAt; });
        cache_.erase(victim);
    }
    cache_[token] = std::move(entry);
}

std::string SessionRegistry::Create(const std::string& playerName, std::int64_t now) {
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    char hex[sizeof raw * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
    std::string token(hex);
    // The store comes first: a session that could not be stored is not cached, and the caller gets
    // an empty token.
    if (!store_.PutSession(HashToken(token), playerName, now + lifetime_, now)) return {};
    Remember(token, Cached{playerName, now + lifetime_, now});
    return token;
}

std::optional<std::string> SessionRegistry::PlayerOf(const std::string& token, std::int64_t now) {
    std::optional<Cached> cached;
    {
        std::lock_guard lock(mutex_);
        if (auto it = cache_.find(token); it != cache_.end()) {
            // A session is still live in the second it expires, which matches the store's
            // expires_at >= now test.
            if (it->second.expiresAt < now) {
                cache_.erase(it);
                return std::nullopt;
            }
            // For a session renewed at 1000, a call at 4599 is answered here, while one at 4600
            // goes on to renew it.
            if (now - it->second.renewedAt < kRenewAfter) return it->second.playerName;
            // Copied, because the entry may be evicted by another thread once the lock is
            // released.
            cached = it->second;
        }
    }
    const std::string hash = HashToken(token);
    if (!cached) {
        SessionLookup found = store_.FindSession(hash, now);
        if (!found.playerName) return std::nullopt;
        // The zero expiry marks an entry that came from the store and has not been renewed yet;
        // the failure branch below tests for it.
        cached = Cached{*found.playerName, 0, 0};
    }
    // Renew the expiry in the database now and then, not on every request.
    if (store_.PutSession(hash, cached->playerName, now + lifetime_, now)) {
        cached->expiresAt = now + lifetime_;
        cached->renewedAt = now;
    } else if (cached->expiresAt == 0) {
        cached->expiresAt = now + 60;  // found but not renewed: trust it briefly
        cached->renewedAt = now;
    }
    Remember(token, *cached);
    return cached->playerName;
}

}  // namespace orv
