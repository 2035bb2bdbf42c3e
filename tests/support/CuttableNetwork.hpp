/*
 * Puts a switch between a peer and its real network. Listen and Connect hand out the inner
 * network's transports wrapped in a Link, and each Link shares one flag with the network that made
 * it. SetCut therefore acts at once on transports already in use as well as on later ones.
 */
#pragma once
// A network whose link can be cut: while cut, nothing this peer sends leaves and nothing sent
// to it arrives (connects included), and neither end is told: as when a phone loses its
// signal. Wraps another network (the loopback hub).
#include <memory>

#include "net/Transport.hpp"

namespace orv::test {

class CuttableNetwork final : public net::Network {
public:
    explicit CuttableNetwork(std::shared_ptr<net::Network> inner)
        : inner_(std::move(inner)), cut_(std::make_shared<bool>(false)) {}

    void SetCut(bool cut) { *cut_ = cut; }
    bool cut() const { return *cut_; }

    std::unique_ptr<net::Transport> Listen(std::uint16_t port, int maxPeers,
                                           std::string& error) override {
        return Wrap(inner_->Listen(port, maxPeers, error));
    }
    // Succeeds or fails as the inner network does, even while cut; what the new transport then
    // reports is held back by Poll.
    std::unique_ptr<net::Transport> Connect(const std::string& address, std::uint16_t port,
                                            std::string& error) override {
        return Wrap(inner_->Connect(address, port, error));
    }

private:
    class Link final : public net::Transport {
    public:
        Link(std::unique_ptr<net::Transport> inner, std::shared_ptr<bool> cut)
            : inner_(std::move(inner)), cut_(std::move(cut)) {}
        // While cut, the inner queue is still drained and its events are thrown away, so they
        // don't turn up after the link is mended. With three events waiting, a cut link consumes
        // all three and returns false, and `out` may then hold a discarded event.
        bool Poll(double now, net::TransportEvent& out) override {
            while (inner_->Poll(now, out))
                if (!*cut_) return true;
            return false;
        }
        void Send(net::PeerHandle peer, std::span<const std::uint8_t> datagram) override {
            if (!*cut_) inner_->Send(peer, datagram);
        }
        void Disconnect(net::PeerHandle peer) override { inner_->Disconnect(peer); }
        void Drop(net::PeerHandle peer) override { inner_->Drop(peer); }
        void Flush() override { inner_->Flush(); }
        std::uint16_t LocalPort() const override { return inner_->LocalPort(); }
        std::string PeerAddress(net::PeerHandle peer) const override {
            return inner_->PeerAddress(peer);
        }

    private:
        std::unique_ptr<net::Transport> inner_;
        std::shared_ptr<bool> cut_;
    };
    // Null stays null, so a failed Listen or Connect still looks failed to the caller.
    std::unique_ptr<net::Transport> Wrap(std::unique_ptr<net::Transport> t) {
        if (!t) return nullptr;
        return std::make_unique<Link>(std::move(t), cut_);
    }

    std::shared_ptr<net::Network> inner_;
    // Shared ownership lets a Link outlive this network. It is a plain bool, so cutting and
    // polling belong on one thread.
    std::shared_ptr<bool> cut_;
};

}  // namespace orv::test
