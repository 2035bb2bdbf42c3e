#pragma once
// Per-key (address, account, client) token buckets: each address may make `burst` attempts at once
// and earns `perMinute` more every minute. Used for logins and registrations, which cost an
// Argon2id hash each and are what a password guesser would flood.
#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orv {

class AccountStore;

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double perMinute, double burst);

    /// Keeps the buckets in `store` (under `name`) when it shares them between backend
    /// processes, so that a limit holds across every process on one database; the passed
    /// times are then ignored for the database's clock. On a storage failure this process's
    /// own bucket decides.
    void ShareThrough(AccountStore& store, std::string name);

    /// Takes one token for `address`; false when its bucket is empty.
    [[nodiscard]] bool Allow(const std::string& address, Clock::time_point now = Clock::now());
    /// True when `address` has a token left, taking none.
    [[nodiscard]] bool Available(const std::string& address, Clock::time_point now = Clock::now());
    /// Takes one token for `address`, letting its bucket go no lower than empty.
    void Charge(const std::string& address, Clock::time_point now = Clock::now());

private:
    struct Bucket {
        double tokens;
        Clock::time_point last;
    };
    void Prune(Clock::time_point now);
    Bucket* Refilled(const std::string& address, Clock::time_point now);

    bool Spend(const std::string& address, Clock::time_point now, double need, double take);

    AccountStore* shared_ = nullptr;
    std::string name_;
    double perSecond_;
    double burst_;
    std::mutex mutex_;
    std::unordered_map<std::string, Bucket> buckets_;
};

}  // namespace orv
