#pragma once
// Argon2id password hashes (libsodium). Hashing is deliberately slow and memory-hungry, so
// the number of hashes computed at once is bounded: a burst of logins then queues here
// instead of taking every request thread away from saves and speech.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>

namespace orv {

enum class HashCost {
    Interactive,  ///< libsodium's interactive limits (the default for real use)
    Moderate,     ///< libsodium's moderate limits
    Minimum,      ///< the smallest limits; for tests only
};

class PasswordHasher {
public:
    /// `concurrency` hashes may run at once; further callers wait.
    PasswordHasher(HashCost cost, int concurrency);

    /// The encoded hash string (parameters and salt included), or "" when hashing failed.
    [[nodiscard]] std::string Hash(std::string_view password);
    /// True when `password` matches `encoded`. A malformed `encoded` never matches.
    [[nodiscard]] bool Verify(std::string_view password, std::string_view encoded);
    /// Spends the same effort as a Verify, so an unknown e-mail answers as slowly as a known one.
    void Decoy(std::string_view password);

private:
    class Slot;
    unsigned long long opsLimit_;
    std::size_t memLimit_;
    int free_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::string decoyHash_;
};

}  // namespace orv
