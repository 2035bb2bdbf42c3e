/*
 * Runs a BackendServer inside this process on a loopback port. StartLocalBackend fills the config,
 * starts the server and only then copies its URL into the returned LocalBackend, which owns it.
 */
#include "platform/http/LocalBackend.hpp"

#include "backend/BackendServer.hpp"
#include "core/Log.hpp"

namespace orv {

// Defined here because the unique_ptr member needs the complete BackendServer type to delete it.
LocalBackend::~LocalBackend() = default;

std::unique_ptr<LocalBackend> StartLocalBackend(const std::filesystem::path& dataDirectory,
                                                Log& log) {
    std::error_code ec;
    std::filesystem::create_directories(dataDirectory, ec);
    if (ec) {
        log.Error("cannot create the data directory " + dataDirectory.string() + ": " +
                  ec.message());
        return nullptr;
    }
    BackendConfig config;
    config.listenHost = "127.0.0.1";
    // Port 0 lets the system pick a free port, so the URL is read only after Start succeeds.
    config.listenPort = 0;
    config.database = "sqlite:" + (dataDirectory / "backend.sqlite3").string();
    config.threads = 4;
    auto backend = std::unique_ptr<LocalBackend>(new LocalBackend());
    backend->server_ = std::make_unique<BackendServer>(std::move(config), log);
    if (!backend->server_->Start()) return nullptr;
    backend->baseUrl_ = backend->server_->BaseUrl();
    return backend;
}

}  // namespace orv
