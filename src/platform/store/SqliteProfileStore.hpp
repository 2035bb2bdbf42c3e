#pragma once
// The profile on this device, kept in an SQLite file. Reads and writes go to an in-memory copy;
// Flush writes the changed keys in one transaction, so a process killed at any point leaves
// the file holding exactly the last completed flush.
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <variant>

#include "engine/store/ProfileStore.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace orv {

class Log;

class SqliteProfileStore final : public ProfileStore {
public:
    /// Name of the database file inside the data directory.
    static constexpr std::string_view kFileName = "profile.db";

    /// Opens or creates `kFileName` in `dataDir` (which must exist). A file that is not a
    /// profile database, or is damaged, is renamed to "profile.db.damaged-<n>" with a warning
    /// and the store starts empty. Null, with an error logged, when no database can be opened
    /// (unreadable directory, locked or full disk); the caller then keeps the profile in memory.
    static std::unique_ptr<SqliteProfileStore> Open(const std::filesystem::path& dataDir, Log& log);

    /// Flushes what is still unwritten.
    ~SqliteProfileStore() override;
    SqliteProfileStore(const SqliteProfileStore&) = delete;
    SqliteProfileStore& operator=(const SqliteProfileStore&) = delete;

    float GetFloat(std::string_view key, float defaultValue = 0.0f) const override;
    void SetFloat(std::string_view key, float value) override;
    int GetInt(std::string_view key, int defaultValue = 0) const override;
    void SetInt(std::string_view key, int value) override;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const override;
    void SetString(std::string_view key, std::string_view value) override;
    bool HasKey(std::string_view key) const override;
    void DeleteKey(std::string_view key) override;
    bool Flush() override;

    /// The database file.
    const std::filesystem::path& path() const { return path_; }

private:
    using Value = std::variant<float, int, std::string>;
    enum class OpenOutcome { Ready, Damaged, Failed };

    SqliteProfileStore(std::filesystem::path path, Log& log);
    OpenOutcome TryOpen(std::string& why);
    OpenOutcome CreateSchema(std::string& why);
    OpenOutcome LoadRows(std::string& why);
    void Close();
    void Set(std::string_view key, Value value);
    bool WriteKey(const std::string& key);
    bool Exec(const char* sql);

    std::filesystem::path path_;
    Log& log_;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* upsert_ = nullptr;
    sqlite3_stmt* erase_ = nullptr;
    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> dirty_;  // keys changed since the last flush
};

}  // namespace orv
