/*
 * Implements the two storage interfaces over maps held in the objects themselves, so the contents
 * last no longer than the store.
 */
#pragma once
// In-memory profile and credential stores, for tests and for runtimes that keep nothing.
#include <map>
#include <string>
#include <variant>

#include "engine/store/ProfileStore.hpp"

namespace orv {

class MemoryProfileStore final : public ProfileStore {
public:
    using Value = std::variant<float, int, std::string>;

    float GetFloat(std::string_view key, float defaultValue = 0.0f) const override;
    void SetFloat(std::string_view key, float value) override;
    int GetInt(std::string_view key, int defaultValue = 0) const override;
    void SetInt(std::string_view key, int value) override;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;
    // There is nothing to write out, so this cannot fail.
    bool Flush() override { return true; }

    // A reference to the live map: later writes show through it, and it must not outlive the
    // store.
    const std::map<std::string, Value, std::less<>>& values() const { return values_; }

private:
    // One variant per key, so a key holds a single kind at a time. The transparent std::less<>
    // lets find take a string_view without building a std::string.
    std::map<std::string, Value, std::less<>> values_;
};

class MemoryCredentialStore final : public CredentialStore {
public:
    bool Store(std::string_view name, std::string_view secret) override;
    std::string Read(std::string_view name, bool* found = nullptr) const override;
    void Delete(std::string_view name) override;

private:
    std::map<std::string, std::string, std::less<>> secrets_;
};

}  // namespace orv
