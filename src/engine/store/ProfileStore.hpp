#pragma once
// The device-local profile: a key-value store with case-sensitive keys and float, integer or
// string values. Reading an absent key, or a key that holds another kind, yields the
// caller's default. Writes are visible at once; Flush makes them durable.
#include <string>
#include <string_view>

namespace orv {

class ProfileStore {
public:
    virtual ~ProfileStore() = default;

    virtual float GetFloat(std::string_view key, float defaultValue = 0.0f) const = 0;
    virtual void SetFloat(std::string_view key, float value) = 0;
    virtual int GetInt(std::string_view key, int defaultValue = 0) const = 0;
    virtual void SetInt(std::string_view key, int value) = 0;
    virtual std::string GetString(std::string_view key,
                                  std::string_view defaultValue = {}) const = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    /// True when the key holds a value of any kind.
    virtual bool HasKey(std::string_view key) const = 0;
    /// Removes the key; later reads yield the default.
    virtual void DeleteKey(std::string_view key) = 0;
    /// Makes every write so far durable. False (with a logged error) when that failed.
    virtual bool Flush() = 0;
};

/// The platform's protected storage for secrets (the remembered password).
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    /// Stores `secret` under `name`, replacing any earlier one. False when it could not.
    virtual bool Store(std::string_view name, std::string_view secret) = 0;
    /// The secret under `name`, or false in `found` when there is none.
    virtual std::string Read(std::string_view name, bool* found = nullptr) const = 0;
    virtual void Delete(std::string_view name) = 0;
};

}  // namespace orv
