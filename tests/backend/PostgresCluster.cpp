/*
 * Gives tests a private database server by running the PostgreSQL command-line tools through the
 * shell. Start makes the data directory with initdb and then starts the server with pg_ctl,
 * recording the port only on success. That port is what CreateDatabase connects to and what tells
 * the destructor that there is a server to stop. The data, the server's log and socket and the
 * output of the commands passed to Run share one temporary directory.
 */
#include "PostgresCluster.hpp"

#include "ChildProcess.hpp"

#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace orv::test {
namespace {

constexpr const char* kBin = "/usr/lib/postgresql/15/bin";

}  // namespace

bool PostgresCluster::BinariesPresent() {
    return std::filesystem::exists(std::string(kBin) + "/initdb") &&
           std::filesystem::exists(std::string(kBin) + "/pg_ctl");
}

bool PostgresCluster::Required() {
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

int PostgresCluster::Run(const std::string& command) const {
    // The redirection stays outside runuser, so the calling user's shell opens commands.log even
    // when the command runs as postgres. dir_ must be set before the first call.
    const std::string full = asPostgresUser_ ? "runuser -u postgres -- " + command : command;
    return std::system((full + " >>" + dir_ + "/commands.log 2>&1").c_str());
}

std::unique_ptr<PostgresCluster> PostgresCluster::Start(std::string& reason) {
    if (!BinariesPresent()) {
        reason = "PostgreSQL binaries absent";
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    auto c = std::unique_ptr<PostgresCluster>(new PostgresCluster());
    if (c->tmp_.path().empty()) {
        reason = "cannot make a temporary directory";
        return nullptr;
    }
    c->dir_ = c->tmp_.path().string();
    c->asPostgresUser_ = geteuid() == 0;
    // mkdtemp leaves the directory open to its owner alone, here root; initdb and the server, run
    // as postgres, could not write in it.
    if (c->asPostgresUser_ && std::system(("chown postgres: " + c->dir_).c_str()) != 0) {
        reason = "cannot hand the directory to the postgres user";
        return nullptr;
    }
    const std::string data = c->dir_ + "/data";
    if (c->Run(std::string(kBin) + "/initdb -D " + data +
               " -U orvane --auth=trust -E UTF8 --no-sync") != 0) {
        reason = "initdb failed";
        return nullptr;
    }
    // A port can be taken between probing and starting; try a few.
    for (int attempt = 0; attempt < 5 && c->port_ == 0; ++attempt) {
        const int port = FreeLoopbackPort(SOCK_STREAM);
        // The socket goes into the cluster's own directory, as the default place may not be
        // writable. Turning fsync off trades durability across a machine crash for speed, which
        // suits throwaway data.
        const std::string opts = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port) +
                                 " -k " + c->dir_ + " -c fsync=off -c max_connections=200";
        // With -w, pg_ctl returns once the server is ready or 60 seconds have passed. On failure
        // port_ stays 0, and the loop tries another port.
        if (c->Run(std::string(kBin) + "/pg_ctl -D " + data + " -l " + c->dir_ +
                   "/server.log -w -t 60 -o \"" + opts + "\" start") == 0)
            c->port_ = port;
    }
    if (c->port_ == 0) {
        std::ifstream log(c->dir_ + "/server.log");
        reason = "pg_ctl start failed: " + std::string(std::istreambuf_iterator<char>(log), {});
        return nullptr;
    }
    return c;
}

std::string PostgresCluster::CreateDatabase(const std::string& name) {
    // The old database is dropped first so that a reused name starts empty; only a createdb
    // failure counts, and it gives an empty URL.
    const std::string port = std::to_string(port_);
    (void)Run(std::string(kBin) + "/dropdb --if-exists -h 127.0.0.1 -p " + port + " -U orvane " +
              name);
    if (Run(std::string(kBin) + "/createdb -h 127.0.0.1 -p " + port + " -U orvane " + name) != 0)
        return {};
    return "postgresql://orvane@127.0.0.1:" + port + "/" + name;
}

PostgresCluster::~PostgresCluster() {
    // The server stops before tmp_ removes its directory.
    if (port_) (void)Run(std::string(kBin) + "/pg_ctl -D " + dir_ + "/data -m immediate -w stop");
}

}  // namespace orv::test
