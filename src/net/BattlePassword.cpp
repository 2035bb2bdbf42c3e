/*
 * Wraps libsodium for the password handshake: DerivePasswordKey stretches a password into a key,
 * AnswerChallenge makes a MAC with it, and AnswerProvesKey checks one.
 */
#include "net/BattlePassword.hpp"

#include <sodium.h>

namespace orv::net {

namespace {
// Cheap enough for a phone at every join (about 30 ms), dear enough per guess offline.
constexpr unsigned long long kOpsLimit = 2;
// 16 << 20 is 16 MiB. Both ends need the same limits, since a change to either gives another key
// and no answer would match.
constexpr std::size_t kMemLimit = std::size_t{16} << 20;
static_assert(crypto_auth_BYTES == kChallengeAnswerBytes);
static_assert(crypto_auth_KEYBYTES == 32);
static_assert(crypto_pwhash_SALTBYTES == kChallengeSaltBytes);

bool SodiumReady() {
    // The static runs sodium_init once; it returns 1, not an error, if the library was already
    // initialised.
    static const bool ready = sodium_init() >= 0;
    return ready;
}
}  // namespace

PasswordKey::~PasswordKey() {
    sodium_memzero(bytes.data(), bytes.size());
}

std::optional<PasswordKey> DerivePasswordKey(std::string_view password,
                                             std::span<const std::uint8_t> salt) {
    // crypto_pwhash takes the salt as a bare pointer, so its length must be checked here.
    if (!SodiumReady() || salt.size() != crypto_pwhash_SALTBYTES) return std::nullopt;
    PasswordKey key;
    if (crypto_pwhash(key.bytes.data(), key.bytes.size(), password.data(), password.size(),
                      salt.data(), kOpsLimit, kMemLimit, crypto_pwhash_ALG_ARGON2ID13) != 0)
        return std::nullopt;
    return key;
}

std::vector<std::uint8_t> AnswerChallenge(const PasswordKey& key,
                                          std::span<const std::uint8_t> nonce) {
    std::vector<std::uint8_t> out(crypto_auth_BYTES);
    crypto_auth(out.data(), nonce.data(), nonce.size(), key.bytes.data());
    return out;
}

bool AnswerProvesKey(const PasswordKey& key, std::span<const std::uint8_t> nonce,
                     std::span<const std::uint8_t> answer) {
    // crypto_auth_verify reads a fixed 32 bytes, so a shorter answer must be refused first.
    if (answer.size() != crypto_auth_BYTES) return false;
    return crypto_auth_verify(answer.data(), nonce.data(), nonce.size(), key.bytes.data()) == 0;
}

void SecureRandomBytes(std::span<std::uint8_t> out) {
    if (!SodiumReady()) std::abort();  // no randomness: nothing safe can follow
    randombytes_buf(out.data(), out.size());
}

}  // namespace orv::net
