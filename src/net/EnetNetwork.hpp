#pragma once
// ENet over UDP (IPv4). Datagrams go unreliable and unsequenced on one channel: ordering and
// reliability are the session's own, so the same code runs over the loopback hub. ENet
// contributes connection set-up, timeouts and disconnect notices; the connect call carries
// the protocol version so a mismatched peer is turned away before any datagram.
#include <memory>

#include "net/Transport.hpp"

namespace orv::net {

class EnetNetwork final : public Network {
public:
    EnetNetwork();
    ~EnetNetwork() override;
    bool ok() const { return ok_; }

    /// Listens on `port` on every IPv4 interface (0 picks an ephemeral port; see boundPort).
    std::unique_ptr<Transport> Listen(std::uint16_t port, int maxPeers,
                                      std::string& error) override;
    std::unique_ptr<Transport> Connect(const std::string& address, std::uint16_t port,
                                       std::string& error) override;
    /// Listens on `address` only ("127.0.0.1" for tests).
    std::unique_ptr<Transport> ListenOn(const std::string& address, std::uint16_t port,
                                        int maxPeers, std::string& error);

    /// The port a listening transport made here is bound to.
    static std::uint16_t BoundPort(const Transport& transport);
    /// The receive buffer the kernel granted a transport made here, in bytes.
    static int ReceiveBufferBytes(const Transport& transport);

private:
    bool ok_ = false;
};

}  // namespace orv::net
