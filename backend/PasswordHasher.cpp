/*
 * Computes and checks password hashes while the counter free_ limits how many run at once. Hash
 * and Verify each hold a Slot during the libsodium call: its constructor waits on cv_ until free_
 * is above zero, and its destructor gives the slot back and wakes one waiter.
 */
#include "backend/PasswordHasher.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstdlib>

namespace orv {

// Holds one of the concurrent-hash slots for its lifetime.
class PasswordHasher::Slot {
public:
    explicit Slot(PasswordHasher& h) : h_(h) {
        std::unique_lock lock(h_.mutex_);
        h_.cv_.wait(lock, [this] { return h_.free_ > 0; });
        --h_.free_;
    }
    ~Slot() {
        {
            std::lock_guard lock(h_.mutex_);
            ++h_.free_;
        }
        h_.cv_.notify_one();
    }

private:
    PasswordHasher& h_;
};

PasswordHasher::PasswordHasher(HashCost cost, int concurrency) : free_(std::max(1, concurrency)) {
    if (sodium_init() < 0) std::abort();  // no usable randomness: nothing here is safe
    switch (cost) {
        case HashCost::Interactive:
            opsLimit_ = crypto_pwhash_OPSLIMIT_INTERACTIVE;
            memLimit_ = crypto_pwhash_MEMLIMIT_INTERACTIVE;
            break;
        case HashCost::Moderate:
            opsLimit_ = crypto_pwhash_OPSLIMIT_MODERATE;
            memLimit_ = crypto_pwhash_MEMLIMIT_MODERATE;
            break;
        case HashCost::Minimum:
            opsLimit_ = crypto_pwhash_OPSLIMIT_MIN;
            memLimit_ = crypto_pwhash_MEMLIMIT_MIN;
            break;
    }
    // Comes after the switch because Hash reads the limits set there. It also takes a Slot, which
    // would wait for good if free_ started at 0.
    decoyHash_ = Hash("decoy password that no account has");
}

std::string PasswordHasher::Hash(std::string_view password) {
    Slot slot(*this);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, password.data(), password.size(), opsLimit_, memLimit_,
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return out;
}

bool PasswordHasher::Verify(std::string_view password, std::string_view encoded) {
    // Keeps room in buf for the terminating zero that the zero fill supplies, and runs before the
    // Slot so that unusable input does not queue.
    if (encoded.empty() || encoded.size() >= crypto_pwhash_STRBYTES) return false;
    char buf[crypto_pwhash_STRBYTES] = {};
    std::copy(encoded.begin(), encoded.end(), buf);
    Slot slot(*this);
    // The cost is read from the encoded string, so hashes made under other limits still verify.
    return crypto_pwhash_str_verify(buf, password.data(), password.size()) == 0;
}

void PasswordHasher::Decoy(std::string_view password) {
    (void)Verify(password, decoyHash_);
}

}  // namespace orv
