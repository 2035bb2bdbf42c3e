/*
 * Wraps connecting transports so that datagrams are randomly discarded, outgoing ones in Send and
 * incoming ones in Poll. Connect lets the inner network make the transport and hands it to Wrap,
 * while Listen returns the inner one as it is. Transports made by one LossyNetwork share its
 * random generator, so the order of their calls decides which datagrams are lost.
 */
#include "net/LossyNetwork.hpp"

namespace orv::net {

namespace {
class LossyTransport final : public Transport {
public:
    LossyTransport(std::unique_ptr<Transport> inner, double loss, std::shared_ptr<Random> random)
        : inner_(std::move(inner)), loss_(loss), random_(std::move(random)) {}
    bool Poll(double now, TransportEvent& out) override {
        // A lost datagram must not end the call, or a caller that polls until false would leave
        // later events waiting. When this returns false, `out` may still hold a discarded event.
        while (inner_->Poll(now, out))
            if (out.type != TransportEvent::Type::Received || !Lose()) return true;
        return false;
    }
    void Send(PeerHandle peer, std::span<const std::uint8_t> datagram) override {
        if (!Lose()) inner_->Send(peer, datagram);
    }
    void Disconnect(PeerHandle peer) override { inner_->Disconnect(peer); }
    void Drop(PeerHandle peer) override { inner_->Drop(peer); }
    void Flush() override { inner_->Flush(); }
    void Wait(double seconds) override { inner_->Wait(seconds); }
    std::uint64_t abandonedConnects() const override { return inner_->abandonedConnects(); }
    std::uint16_t LocalPort() const override { return inner_->LocalPort(); }

private:
    bool Lose() { return random_->Value() < loss_; }
    std::unique_ptr<Transport> inner_;
    double loss_;
    std::shared_ptr<Random> random_;
};
}  // namespace

LossyNetwork::LossyNetwork(std::shared_ptr<Network> inner, double loss, std::uint64_t seed)
    : inner_(std::move(inner)), loss_(loss), random_(std::make_shared<Random>(seed)) {}

std::unique_ptr<Transport> LossyNetwork::Wrap(std::unique_ptr<Transport> t) {
    // A failed connect stays null for the caller to see; a wrapper around null would look like
    // success and crash on its first use.
    if (!t) return nullptr;
    return std::make_unique<LossyTransport>(std::move(t), loss_, random_);
}

std::unique_ptr<Transport> LossyNetwork::Listen(std::uint16_t port, int maxPeers,
                                                std::string& error) {
    // Only this peer's own link suffers: a relay it hosts serves the others cleanly.
    return inner_->Listen(port, maxPeers, error);
}

std::unique_ptr<Transport> LossyNetwork::Connect(const std::string& address, std::uint16_t port,
                                                 std::string& error) {
    return Wrap(inner_->Connect(address, port, error));
}

}  // namespace orv::net
