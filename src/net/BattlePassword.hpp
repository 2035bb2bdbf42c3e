#pragma once
// The password of a private battle, never sent: the relay sends a random salt and nonce, the
// peer derives a key from the password and the salt (Argon2id, so a recorded handshake is
// slow to guess from) and answers with a MAC of the nonce under that key, which the relay
// compares in constant time.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "net/Wire.hpp"

namespace orv::net {

/// A key derived from a battle password; wiped when it goes.
class PasswordKey {
public:
    PasswordKey() = default;
    PasswordKey(const PasswordKey& other) = default;
    PasswordKey& operator=(const PasswordKey& other) = default;
    ~PasswordKey();
    std::array<std::uint8_t, 32> bytes{};
};

/// Derives the key of `password` under `salt`; none when the machine cannot (out of memory).
std::optional<PasswordKey> DerivePasswordKey(std::string_view password,
                                             std::span<const std::uint8_t> salt);
/// The answer to a challenge's nonce.
std::vector<std::uint8_t> AnswerChallenge(const PasswordKey& key,
                                          std::span<const std::uint8_t> nonce);
/// True when `answer` proves `key` for `nonce` (constant time).
bool AnswerProvesKey(const PasswordKey& key, std::span<const std::uint8_t> nonce,
                     std::span<const std::uint8_t> answer);
/// Bytes from the system's secure random source.
void SecureRandomBytes(std::span<std::uint8_t> out);

}  // namespace orv::net
