#pragma once
// An in-process network for tests and benchmarks: relays and peers in one process exchange
// datagrams through it, deterministically for a given seed and call order, with optional
// one-way latency, jitter, loss, duplication and reordering. Its clock is the latest `now`
// any endpoint has polled with.
#include <cstdint>
#include <map>
#include <memory>

#include "core/Random.hpp"
#include "net/Transport.hpp"

namespace orv::net {

struct LinkConditions {
    double latency = 0.0;    ///< one-way seconds
    double jitter = 0.0;     ///< extra one-way seconds, uniform in [0, jitter]
    double loss = 0.0;       ///< probability a datagram is dropped
    double duplicate = 0.0;  ///< probability a datagram arrives twice
    double reorder = 0.0;    ///< probability a datagram is held back behind later ones
};

/// Counts of what went through the hub.
struct HubStats {
    std::uint64_t datagrams = 0;
    std::uint64_t bytes = 0;
    std::uint64_t dropped = 0;
};

class LoopbackHub final : public Network {
public:
    explicit LoopbackHub(std::uint64_t seed = 1, LinkConditions conditions = {});
    ~LoopbackHub() override;

    void SetConditions(LinkConditions c);
    const HubStats& stats() const;

    std::unique_ptr<Transport> Listen(std::uint16_t port, int maxPeers,
                                      std::string& error) override;
    std::unique_ptr<Transport> Connect(const std::string& address, std::uint16_t port,
                                       std::string& error) override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace orv::net
