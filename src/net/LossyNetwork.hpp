#pragma once
// A network whose connections lose a share of their datagrams either way, to see how play and
// the HUD hold up on a bad link (the setting SessionSimulatedLoss). Connects and goodbyes
// always pass; a relay listening through it is not touched.
#include <memory>

#include "core/Random.hpp"
#include "net/Transport.hpp"

namespace orv::net {

class LossyNetwork final : public Network {
public:
    /// Loses `loss` (0 to 1) of the datagrams of every link made through `inner`.
    LossyNetwork(std::shared_ptr<Network> inner, double loss, std::uint64_t seed = 7);

    std::unique_ptr<Transport> Listen(std::uint16_t port, int maxPeers,
                                      std::string& error) override;
    std::unique_ptr<Transport> Connect(const std::string& address, std::uint16_t port,
                                       std::string& error) override;

private:
    std::unique_ptr<Transport> Wrap(std::unique_ptr<Transport> t);
    std::shared_ptr<Network> inner_;
    double loss_;
    std::shared_ptr<Random> random_;
};

}  // namespace orv::net
