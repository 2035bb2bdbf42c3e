#pragma once
// What orvane-server reports to a monitoring system: the battle's players and objects, the
// relay's traffic and refusals by kind, and how long its steps take.
#include <array>
#include <cstdint>
#include <string>

#include "net/Relay.hpp"

namespace orv {

class ServerMetrics {
public:
    /// Upper bounds of the step-time histogram, in seconds.
    static constexpr std::array<double, 9> kStepBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.002,
                                                           0.005,  0.01,    0.02,   0.05};

    /// Records one step (a receive and a send) that took `seconds`.
    void AddStep(double seconds);
    /// The Prometheus text exposition of everything.
    std::string Render(const net::Relay& relay, int maxPlayers, double uptimeSeconds,
                       const std::string& version) const;

private:
    std::array<std::uint64_t, kStepBuckets.size()> buckets_{};  // not cumulative
    std::uint64_t steps_ = 0;
    double stepSeconds_ = 0.0;
    double slowest_ = 0.0;
};

}  // namespace orv
