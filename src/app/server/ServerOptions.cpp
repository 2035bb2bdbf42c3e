#include "ServerOptions.hpp"

#include <charconv>
#include <string_view>

namespace orv {

namespace {
bool ParseInt(std::string_view text, long long lo, long long hi, long long& out) {
    long long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}
}  // namespace

ServerOptions ParseServerOptions(int argc, char** argv) {
    ServerOptions o;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        std::string_view value;
        bool hasValue = false;
        if (auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        auto next = [&](std::string_view& v) {
            if (hasValue) {
                v = value;
                return true;
            }
            if (i + 1 >= argc) {
                o.errors.push_back(std::string(arg) + " needs a value");
                return false;
            }
            v = argv[++i];
            return true;
        };
        std::string_view v;
        long long n = 0;
        if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "--port") {
            if (!next(v)) continue;
            if (ParseInt(v, 0, 65535, n))
                o.port = static_cast<std::uint16_t>(n);
            else
                o.errors.push_back("--port must be a number from 0 to 65535");
        } else if (arg == "--max-players") {
            if (!next(v)) continue;
            if (ParseInt(v, 1, 255, n))
                o.maxPlayers = static_cast<int>(n);
            else
                o.errors.push_back("--max-players must be a number from 1 to 255");
        } else if (arg == "--name") {
            if (!next(v)) continue;
            if (v.empty() || v.size() > 64)
                o.errors.push_back("--name must be 1 to 64 characters");
            else
                o.name = std::string(v);
        } else if (arg == "--discovery-port") {
            if (!next(v)) continue;
            if (ParseInt(v, 0, 65535, n))
                o.discoveryPort = static_cast<std::uint16_t>(n);
            else
                o.errors.push_back("--discovery-port must be a number from 0 to 65535");
        } else if (arg == "--stats-every") {
            if (!next(v)) continue;
            if (ParseInt(v, 0, 86400, n))
                o.statsEvery = static_cast<double>(n);
            else
                o.errors.push_back("--stats-every must be a number of seconds from 0 to 86400");
        } else if (arg == "--bind") {
            if (!next(v)) continue;
            o.bind = std::string(v);
        } else {
            o.errors.push_back("unknown option " + std::string(arg) + " (see --help)");
        }
    }
    return o;
}

std::string ServerUsage() {
    return "Usage: orvane-server [options]\n"
           "Hosts an Orvane battle session for players to join over UDP.\n\n"
           "  --port N          UDP port to listen on (default 7777; 0 picks a free one)\n"
           "  --max-players N   players allowed at once, 1-255 (default 16)\n"
           "  --name TEXT       session name shown to players (default Orvane)\n"
           "  --bind ADDRESS    IPv4 address to listen on (default: all interfaces)\n"
           "  --stats-every N   print the relay's status every N seconds (default 60; 0: never)\n"
           "  --discovery-port N  answer LAN discovery on UDP port N (default 7778; 0: never)\n"
           "  --help            show this text\n"
           "  --version         show the version\n\n"
           "SIGUSR1 prints the relay's status (players, objects, every refusal counted).\n"
           "SIGTERM or SIGINT closes the session, telling every player, and exits.\n";
}

}  // namespace orv
