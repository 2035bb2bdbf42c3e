#pragma once
// Datagram transports under the session: the in-process loopback hub for tests and ENet over
// UDP for play. A transport moves unreliable datagrams and reports peers coming and going;
// reliability and ordering are the Connection's.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::net {

using PeerHandle = std::uint32_t;

/// A relay that speaks another protocol turns a connect away with this code in the top half
/// and its own protocol version in the bottom half.
inline constexpr std::uint32_t kOtherVersionCode = 0x56450000u;
/// What the oldest relays sent instead: another version, without saying which.
inline constexpr std::uint32_t kOtherVersionUnnamed = 1;

/// What the wire carries for a link beyond the datagram payloads: each datagram's IP and UDP
/// headers and the transport's framing, and the transport's own packets (acknowledgements,
/// pings). A link budget and a bench count these too, or they miss what the socket sends.
struct WireCost {
    double datagramBytes = 0.0;          ///< per datagram
    double controlBytesPerSecond = 0.0;  ///< per link, each way
};

/// ENet over UDP on IPv4, as measured on a link: 28 bytes of IP and UDP header and 10 of ENet
/// framing (its header and the unsequenced send command) on every datagram; ENet's pings, one
/// each way every half second, and the acknowledgements of the other side's pings, about 4
/// packets of 36 to 40 bytes a second each way.
inline constexpr WireCost kEnetWireCost{38.0, 152.0};

/// Bytes and packets a socket moved, its IP and UDP headers included.
struct WireCount {
    std::uint64_t bytesSent = 0, packetsSent = 0, bytesReceived = 0, packetsReceived = 0;
};

struct TransportEvent {
    enum class Type { Connected, Disconnected, Received };
    Type type = Type::Received;
    PeerHandle peer = 0;
    std::vector<std::uint8_t> data;
    /// Disconnected: the other end said goodbye (false: the link broke or timed out).
    bool graceful = false;
    /// Disconnected: why the other end turned this one away, when it said (see
    /// kOtherVersionCode); 0 otherwise.
    std::uint32_t code = 0;
};

class Transport {
public:
    virtual ~Transport() = default;
    /// Next event due by `now` (seconds), if any.
    virtual bool Poll(double now, TransportEvent& out) = 0;
    /// Sends one unreliable datagram; silently dropped when the peer is gone.
    virtual void Send(PeerHandle peer, std::span<const std::uint8_t> datagram) = 0;
    /// Closes the link to a peer with a goodbye; no Disconnected event follows for it here.
    /// Destroying a transport lets its links go without one (they count as broken).
    virtual void Disconnect(PeerHandle peer) = 0;
    /// Lets a link go without a goodbye: an other end that still hears sees a broken link,
    /// which it may mend (a held player's way back). No Disconnected event follows here.
    virtual void Drop(PeerHandle peer) { Disconnect(peer); }
    /// Pushes queued datagrams out (ENet sends on service).
    virtual void Flush() {}
    /// Blocks until a datagram may be waiting or `seconds` pass; returns at once when the
    /// transport cannot wait (the loopback hub).
    virtual void Wait(double /*seconds*/) {}
    /// Links the transport let go before they completed their set-up (spoofed or half-open
    /// connects), since it started.
    virtual std::uint64_t abandonedConnects() const { return 0; }
    /// The peer's network address ("a.b.c.d:port"); empty when the transport has none.
    virtual std::string PeerAddress(PeerHandle /*peer*/) const { return {}; }
    /// The port a listening transport is bound to (0: not listening, or unknown).
    virtual std::uint16_t LocalPort() const { return 0; }

    /// What the wire costs beyond the payloads. Transports without a wire (the loopback hub)
    /// answer for the one the game ships with, so that a budget and a bench run on them
    /// count what a real battle sends.
    virtual WireCost wireCost() const { return kEnetWireCost; }
    /// What the socket itself moved so far (every peer's packets, the transport's own
    /// included); none for a transport without a socket.
    virtual std::optional<WireCount> wireCount() const { return std::nullopt; }
};

/// Makes transports: a listening one for a relay, a connecting one for a peer.
class Network {
public:
    virtual ~Network() = default;
    /// Listens on `port` (0: any free one, see Transport::LocalPort); null (with `error` set)
    /// when that is impossible.
    virtual std::unique_ptr<Transport> Listen(std::uint16_t port, int maxPeers,
                                              std::string& error) = 0;
    /// Starts connecting to `address`:`port`; the one peer is handle 0 once Connected arrives.
    virtual std::unique_ptr<Transport> Connect(const std::string& address, std::uint16_t port,
                                               std::string& error) = 0;
};

}  // namespace orv::net
