#pragma once
// Limits on failed logins, per address and per account. Only failures cost: a player who
// logs in (however often the key repeats) spends nothing. A failure that repeats a password
// already refused for the same account (a held Return key, a retried request) costs nothing
// either: it tells a guesser nothing new. Those repeats are recognised by a keyed hash of
// the password held in memory for a while, never the password itself.
#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "backend/RateLimiter.hpp"

namespace orv {

class AccountStore;

class LoginGuard {
public:
    using Clock = RateLimiter::Clock;
    enum class Verdict { Allowed, AddressLimited, AccountLimited };

    /// Each address may fail `addressBurst` times at once and `addressPerMinute` more a
    /// minute; each account `accountBurst` and `accountPerMinute`.
    LoginGuard(double addressPerMinute, double addressBurst, double accountPerMinute,
               double accountBurst);

    /// Keeps the address and account limits in `store` when it shares them between backend
    /// processes (RateLimiter::ShareThrough). The memory of refused passwords stays in each
    /// process: another process charges such a repeat again, which is only stricter.
    void ShareThrough(AccountStore& store);

    /// Whether a login for `account` from `address` may be tried now.
    [[nodiscard]] Verdict Check(const std::string& address, const std::string& account,
                                Clock::time_point now = Clock::now());
    /// True when this password was already refused for this existing account lately.
    [[nodiscard]] bool KnownFailure(const std::string& account, std::string_view password,
                                    Clock::time_point now = Clock::now());
    /// Records a refused login. `accountExists` false: every attempt costs (there is no
    /// player to protect, and an unknown address is what a sprayer tries).
    void Failed(const std::string& address, const std::string& account, std::string_view password,
                bool accountExists, Clock::time_point now = Clock::now());
    /// Forgets the account's refused passwords after an accepted login.
    void Succeeded(const std::string& account);

private:
    struct Refused {
        std::string fingerprint;
        Clock::time_point at;
    };
    std::string Fingerprint(const std::string& account, std::string_view password) const;

    RateLimiter byAddress_;
    RateLimiter byAccount_;
    unsigned char key_[32];
    std::mutex mutex_;
    std::unordered_map<std::string, std::vector<Refused>> refused_;
};

}  // namespace orv
