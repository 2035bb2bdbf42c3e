#pragma once
// The reference backend running inside the game, for when no BackendBaseUrl is set: it
// listens on a free loopback port and keeps its database in the player's data directory.
#include <filesystem>
#include <memory>
#include <string>

namespace orv {

class BackendServer;
class Log;

class LocalBackend {
public:
    ~LocalBackend();
    LocalBackend(const LocalBackend&) = delete;
    LocalBackend& operator=(const LocalBackend&) = delete;

    /// "http://127.0.0.1:PORT": the value to use as BackendBaseUrl.
    const std::string& baseUrl() const { return baseUrl_; }

private:
    friend std::unique_ptr<LocalBackend> StartLocalBackend(const std::filesystem::path&, Log&);
    LocalBackend() = default;
    std::unique_ptr<BackendServer> server_;
    std::string baseUrl_;
};

/// Starts the backend with its database at `dataDirectory`/backend.sqlite3 (the directory is
/// created when missing). Null, with the reason logged, when it cannot start. Stops when the
/// returned object is destroyed.
[[nodiscard]] std::unique_ptr<LocalBackend> StartLocalBackend(
    const std::filesystem::path& dataDirectory, Log& log);

}  // namespace orv
