#pragma once
// Command line of orvane-server.
#include <cstdint>
#include <string>
#include <vector>

namespace orv {

struct ServerOptions {
    std::uint16_t port = 7777;
    int maxPlayers = 16;
    std::string name = "Orvane";
    std::string bind;                    ///< IPv4 address to listen on; all interfaces when empty
    double statsEvery = 60.0;            ///< seconds between status lines; 0: only on SIGUSR1
    std::uint16_t discoveryPort = 7778;  ///< answers LAN discovery queries here; 0: never
    bool help = false;
    bool version = false;
    std::vector<std::string> errors;
};

ServerOptions ParseServerOptions(int argc, char** argv);
std::string ServerUsage();

}  // namespace orv
