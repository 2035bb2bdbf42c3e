#pragma once
// The operator's commands to a running orvane-server, from its console or its admin socket:
// status, kick, ban, unban, bans, say, help. Each command is one line; the answer is text for
// the operator, and what changes the battle is logged as well.
#include <string>
#include <string_view>

#include "core/Log.hpp"
#include "net/Relay.hpp"
#include "net/RelayAccess.hpp"

namespace orv {

/// The status line: players (name, number, address, ping, loss, objects), objects, and every
/// counter of the relay.
std::string StatusLine(const net::Relay& relay);

class AdminCommands {
public:
    AdminCommands(net::Relay& relay, net::RelayAccess& access, Log& log)
        : relay_(relay), access_(access), log_(log) {}

    struct Reply {
        bool ok = true;
        std::string text;  ///< one or more lines, no line end at the end
    };
    /// Runs one command line from `source` ("console", "admin socket").
    Reply Run(std::string_view line, std::string_view source);

private:
    /// The players a target names: "#N", an address (with or without port) or a name (any
    /// case); empty with `error` set when none or several names match.
    std::vector<net::RelayPeer> Resolve(std::string_view target, std::string& error) const;

    net::Relay& relay_;
    net::RelayAccess& access_;
    Log& log_;
};

}  // namespace orv
