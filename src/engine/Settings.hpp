#pragma once
// Named settings of a runtime ("FixedStepHz", "BackendBaseUrl", "DataDir"), from defaults,
// a config file, the environment and the command line, later sources overriding earlier.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class Settings {
public:
    void Set(std::string_view key, std::string_view value);
    bool Has(std::string_view key) const;
    void Erase(std::string_view key);
    /// The value, or `fallback` when absent.
    std::string Get(std::string_view key, std::string_view fallback = {}) const;
    /// Parsed numbers and flags; `fallback` when absent or malformed.
    double GetDouble(std::string_view key, double fallback) const;
    long long GetInt(std::string_view key, long long fallback) const;
    bool GetBool(std::string_view key, bool fallback) const;

    /// Reads "Key = value" lines ('#' starts a comment). Returns the problems found, one per
    /// line, leaving good lines applied.
    std::vector<std::string> LoadText(std::string_view text);
    /// Reads a config file. A missing file is a problem only when `mustExist`; a directory or
    /// an unreadable file always is.
    std::vector<std::string> LoadFile(const std::string& path, bool mustExist = false);

    const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

private:
    std::map<std::string, std::string, std::less<>> values_;
};

}  // namespace orv
