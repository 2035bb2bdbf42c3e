#pragma once
// Command line and config file of orvane-server. The file holds "key = value" lines with the
// long options' names ('#' starts a comment); options given on the command line override it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

struct ServerOptions {
    std::uint16_t port = 7777;
    int maxPlayers = 16;
    std::string name = "Orvane";
    std::string bind;          ///< IPv4 address to listen on; all interfaces when empty
    double statsEvery = 60.0;  ///< seconds between status lines; 0: only on request
    /// The private battle's password: from the config file, ORVANE_SERVER_PASSWORD or
    /// --password-file, never the command line itself. Empty: a public battle.
    std::string password;
    std::string motd;         ///< shown to each pilot on arrival
    std::string adminSocket;  ///< Unix socket for admin commands; none when empty
    std::string banFile;      ///< where bans are kept; in memory only when empty
    std::string metricsHost;  ///< health and metrics over HTTP; off when empty
    std::uint16_t metricsPort = 0;
    bool jsonLog = false;  ///< one JSON object a line instead of text
    bool console = true;   ///< read admin commands from standard input
    std::string configFile;
    /// Client mode: send `adminCommand` to the server at `adminSocket`, print its reply.
    std::optional<std::string> adminCommand;
    bool agones = false;                 ///< report the battle's life to an Agones SDK sidecar
    double agonesEmptyShutdown = 30.0;   ///< seconds an allocated battle may stay empty
    std::uint16_t discoveryPort = 7776;  ///< answers LAN discovery queries here; 0: never
    bool help = false;
    bool version = false;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
};

/// Parses the command line, reading the config file it names first. `envPassword` is the
/// ORVANE_SERVER_PASSWORD variable (null when unset).
ServerOptions ParseServerOptions(int argc, char** argv, const char* envPassword = nullptr);
std::string ServerUsage();

}  // namespace orv
