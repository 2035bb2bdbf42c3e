#pragma once
// A throwaway PostgreSQL 15 cluster for tests: initdb into a temporary directory, started on
// a free loopback port, stopped and deleted with the object. Runs the server as the
// "postgres" user when the tests run as root (PostgreSQL refuses to run as root).
#include <memory>
#include <string>

#include "TempDir.hpp"

namespace orv::test {

class PostgresCluster {
public:
    /// Starts a cluster; null with `reason` set when the binaries are absent or it failed.
    static std::unique_ptr<PostgresCluster> Start(std::string& reason);
    ~PostgresCluster();

    /// Creates an empty database and returns its libpq URL.
    [[nodiscard]] std::string CreateDatabase(const std::string& name);
    /// True when the PostgreSQL binaries are installed.
    static bool BinariesPresent();
    /// True when the tests must not skip for want of PostgreSQL (CI=true).
    static bool Required();

private:
    PostgresCluster() = default;
    [[nodiscard]] int Run(const std::string& command) const;

    TempDir tmp_{"pg"};
    std::string dir_;  ///< tmp_'s path, for the command lines
    int port_ = 0;
    bool asPostgresUser_ = false;
};

}  // namespace orv::test

/// In a test body: a cluster for this suite, or a skip (a failure under CI) when none.
#define ORV_REQUIRE_POSTGRES(cluster)                                                    \
    do {                                                                                 \
        if (!(cluster)) {                                                                \
            if (::orv::test::PostgresCluster::Required())                                \
                GTEST_FAIL() << "PostgreSQL is required here (CI=true) but unavailable"; \
            GTEST_SKIP() << "PostgreSQL 15 binaries not installed";                      \
        }                                                                                \
    } while (0)
