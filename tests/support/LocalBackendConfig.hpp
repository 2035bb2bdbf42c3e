#pragma once
// The settings of a backend a test starts for itself: on loopback at a free port, its
// database in the test's own directory, the cheapest password hashing, and this build's
// version as the current one.
#include <filesystem>

#include "backend/BackendConfig.hpp"
#include "engine/Runtime.hpp"

namespace orv::test {

inline BackendConfig LocalBackendConfig(const std::filesystem::path& dir, int threads = 2) {
    BackendConfig config;
    config.listenHost = "127.0.0.1";
    config.listenPort = 0;
    config.database = "sqlite:" + (dir / "backend.sqlite3").string();
    config.hashCost = HashCost::Minimum;
    config.threads = threads;
    config.versionText = Runtime::ApplicationVersion();
    return config;
}

}  // namespace orv::test
