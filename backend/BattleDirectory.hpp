#pragma once
// Where the backend sends a player who wants a battle: a battle server's "HOST:PORT", taken
// in turn from a fixed list, or asked of an allocator (Agones's allocation service, or
// anything that answers its REST reply) that hands out a ready battle server of a fleet.
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orv {

class Log;

class BattleDirectory {
public:
    /// `servers`: "HOST:PORT" entries; `allocatorUrl`: an http(s) URL that takes a POST of a
    /// GameServerAllocation request for `fleet`. The allocator wins when both are given.
    BattleDirectory(std::vector<std::string> servers, std::string allocatorUrl, std::string fleet,
                    Log& log, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));

    ~BattleDirectory();
    BattleDirectory(const BattleDirectory&) = delete;
    BattleDirectory& operator=(const BattleDirectory&) = delete;

    /// True when either source is configured.
    bool Configured() const { return !servers_.empty() || !allocatorUrl_.empty(); }
    /// A battle's "HOST:PORT", or nothing when none is to be had (logged).
    [[nodiscard]] std::optional<std::string> Next();

    /// The "HOST:PORT" in an allocator's reply ({"address": ..., "ports": [{"port": N}]}),
    /// or nothing when the reply is not one, names no server, or names one oddly.
    [[nodiscard]] static std::optional<std::string> ParseAllocation(const std::string& body);
    /// True for "HOST:PORT" with a plain host name or IPv4 address and a port 1 to 65535.
    [[nodiscard]] static bool ValidAddress(const std::string& hostPort);

private:
    std::optional<std::string> Allocate();

    std::vector<std::string> servers_;
    std::string allocatorUrl_;
    std::string fleet_;
    Log& log_;
    std::chrono::milliseconds timeout_;
    std::atomic<std::size_t> next_{0};
};

}  // namespace orv
