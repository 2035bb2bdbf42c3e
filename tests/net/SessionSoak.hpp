#pragma once
// A long run of the real relay and many sessions on the loopback hub under a bad link: every
// peer flies an object, sends a numbered stream of reliable calls, and fires short-lived
// objects as a player fires bolts. At the end no honest peer may have been disconnected, every
// call must have arrived once and in order everywhere, and once the shooting stops every
// peer's copies must agree with their authorities'.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "net/LoopbackHub.hpp"

namespace orv::test {

struct SoakOptions {
    int peers = 16;
    double seconds = 3600.0;  ///< simulated time of shooting
    net::LinkConditions link{
        .latency = 0.0, .jitter = 0.5, .loss = 0.5, .duplicate = 0.1, .reorder = 0.04};
    double shotsPerSecond = 1.0;  ///< per peer, as a player fires
    double shotSeconds = 1.0;     ///< a shot lives 0.5 to 1.5 times this
    double callsPerSecond = 5.0;  ///< numbered reliable calls per peer
    double settleSeconds = 15.0;  ///< quiet time before copies are compared
    std::uint64_t seed = 17;
};

struct SoakReport {
    std::vector<std::string> problems;  ///< empty when every check held
    std::uint64_t shots = 0;
    std::uint64_t calls = 0;
    std::uint64_t datagrams = 0;
    std::uint64_t dropped = 0;
    std::uint64_t heldState = 0;     ///< relay: state that waited for its spawn
    std::uint64_t droppedState = 0;  ///< relay: held state whose spawn never came
    std::uint64_t clientHeldState = 0;
    std::uint64_t kicked = 0;
    std::uint64_t strikes = 0;        ///< relay refusals that counted against a peer
    std::uint64_t refusedSpawns = 0;  ///< honest spawns the relay refused
    double wallSeconds = 0.0;
    bool ok() const { return problems.empty(); }
};

/// Runs the soak; `progress` (optional) gets a line per simulated minute.
SoakReport RunSessionSoak(const SoakOptions& options, std::ostream* progress = nullptr);

}  // namespace orv::test
