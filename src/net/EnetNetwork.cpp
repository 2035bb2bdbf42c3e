#include "net/EnetNetwork.hpp"

#include <enet/enet.h>
#include <enet/time.h>
#include <sys/socket.h>

#include <map>
#include <vector>

#include "net/Wire.hpp"

namespace orv::net {

namespace {
constexpr std::size_t kChannels = 1;
/// A connect not completed within this long was spoofed or lost its other end.
constexpr enet_uint32 kConnectSetupMs = 2000;
/// Asked of the kernel for a listening socket, so a burst of junk queues instead of pushing
/// honest datagrams out (the kernel may grant less).
constexpr int kReceiveBufferBytes = 4 << 20;
/// The data of a disconnect that is a goodbye; ENet's own time-outs carry 0.
constexpr enet_uint32 kGoodbye = 0x4F52564Cu;

class EnetTransport final : public Transport {
public:
    EnetTransport(ENetHost* host, bool server) : host_(host), server_(server) {}
    // Connected peers are told at once with code 0, so the far end sees a broken link and not a
    // goodbye. A pending attempt is not in the map and is reset separately. Both come before the
    // destroy, which frees the peers.
    ~EnetTransport() override {
        for (auto& [h, peer] : peers_) enet_peer_disconnect_now(peer, 0);
        if (pending_) enet_peer_reset(pending_);
        enet_host_flush(host_);
        enet_host_destroy(host_);
    }
    // Until ENet reports the attempt connected it stays out of peers_, so Send finds no link to
    // use.
    void SetPending(ENetPeer* p) { pending_ = p; }

    bool Poll(double, TransportEvent& out) override {
        if (server_) ReapUnfinishedConnects();
        ENetEvent e;
        while (enet_host_service(host_, &e, 0) > 0) {
            switch (e.type) {
                case ENET_EVENT_TYPE_CONNECT: {
                    if (server_ && e.data != kProtocolVersion) {
                        // Turned away before any datagram: speaks another protocol, told which
                        // this one speaks.
                        enet_peer_disconnect_now(e.peer, kOtherVersionCode | kProtocolVersion);
                        continue;
                    }
                    const PeerHandle h = server_ ? nextHandle_++ : 0;
                    enet_peer_timeout(e.peer, 0, 2000, 5000);
                    // ENet's throttle drops unreliable datagrams whenever a round trip comes in
                    // above the last, which a busy frame does on a clean loopback link; the
                    // session paces its own bytes, so datagrams are only ever lost on the wire.
                    enet_peer_throttle_configure(e.peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                                 ENET_PEER_PACKET_THROTTLE_SCALE, 0);
                    peers_[h] = e.peer;
                    e.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(h));
                    if (e.peer == pending_) pending_ = nullptr;
                    out = {TransportEvent::Type::Connected, h, {}};
                    return true;
                }
                case ENET_EVENT_TYPE_DISCONNECT: {
                    const auto h =
                        static_cast<PeerHandle>(reinterpret_cast<std::uintptr_t>(e.peer->data));
                    if (e.peer == pending_) pending_ = nullptr;
                    auto it = peers_.find(h);
                    if (it == peers_.end() || it->second != e.peer) continue;
                    peers_.erase(it);
                    out = {TransportEvent::Type::Disconnected, h, {}, e.data == kGoodbye};
                    out.code = e.data == kGoodbye ? 0 : e.data;
                    return true;
                }
                case ENET_EVENT_TYPE_RECEIVE: {
                    const auto h =
                        static_cast<PeerHandle>(reinterpret_cast<std::uintptr_t>(e.peer->data));
                    out = {TransportEvent::Type::Received, h,
                           std::vector<std::uint8_t>(e.packet->data,
                                                     e.packet->data + e.packet->dataLength)};
                    enet_packet_destroy(e.packet);
                    if (!peers_.contains(h)) continue;
                    return true;
                }
                case ENET_EVENT_TYPE_NONE:
                    break;
            }
        }
        return false;
    }

    // Only queues the datagram; it leaves at the next Flush or Poll. An unknown handle is ignored,
    // as if the datagram were lost on the way.
    void Send(PeerHandle peer, std::span<const std::uint8_t> datagram) override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return;
        ENetPacket* p =
            enet_packet_create(datagram.data(), datagram.size(), ENET_PACKET_FLAG_UNSEQUENCED);
        if (!p) return;
        // A packet ENet did not take is still ours.
        if (enet_peer_send(it->second, 0, p) < 0) enet_packet_destroy(p);
    }

    void Disconnect(PeerHandle peer) override { Let(peer, kGoodbye); }
    // Time-outs carry 0: the other end takes it as a broken link.
    void Drop(PeerHandle peer) override { Let(peer, 0); }

    // Forgets the link at once, although ENet may still be waiting for the other end to
    // acknowledge. The caller gets no Disconnected event for a link it ended itself.
    void Let(PeerHandle peer, std::uint32_t code) {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return;
        enet_peer_disconnect(it->second, code);
        enet_host_flush(host_);
        // Late ENet events for this peer then look up a marker instead of its old handle. This
        // must precede the erase, which invalidates `it`.
        it->second->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0xFFFFFFFFu));
        peers_.erase(it);
    }

    void Flush() override { enet_host_flush(host_); }

    // Sleeps until a datagram arrives or the time is up, but reads nothing: Poll has to follow.
    // Fractions of a millisecond are cut off, so 0.0125 waits 12 ms and anything below 0.001
    // returns at once.
    void Wait(double seconds) override {
        if (seconds <= 0.0) return;
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        enet_socket_wait(host_->socket, &condition, static_cast<enet_uint32>(seconds * 1000.0));
    }

    std::uint64_t abandonedConnects() const override { return abandoned_; }

    std::optional<WireCount> wireCount() const override {
        // ENet counts what it hands the socket and takes from it; the IP and UDP headers are
        // the same 28 bytes on every packet.
        constexpr std::uint64_t kIpUdp = 28;
        WireCount c;
        c.packetsSent = host_->totalSentPackets;
        c.bytesSent = host_->totalSentData + kIpUdp * c.packetsSent;
        c.packetsReceived = host_->totalReceivedPackets;
        c.bytesReceived = host_->totalReceivedData + kIpUdp * c.packetsReceived;
        return c;
    }

    std::string PeerAddress(PeerHandle peer) const override {
        auto it = peers_.find(peer);
        if (it == peers_.end()) return {};
        char ip[64] = {};
        if (enet_address_get_host_ip(&it->second->address, ip, sizeof ip) != 0) return {};
        return std::string(ip) + ":" + std::to_string(it->second->address.port);
    }

    /// ENet has no connect cookie: each spoofed CONNECT holds a slot while ENet waits for an
    /// acknowledgement that never comes. Slots whose set-up has not completed within a short
    /// time are freed here.
    void ReapUnfinishedConnects() {
        const enet_uint32 now = enet_time_get();
        if (startedAt_.size() != host_->peerCount) startedAt_.assign(host_->peerCount, 0);
        for (std::size_t i = 0; i < host_->peerCount; ++i) {
            ENetPeer& p = host_->peers[i];
            const bool settingUp = p.state == ENET_PEER_STATE_ACKNOWLEDGING_CONNECT ||
                                   p.state == ENET_PEER_STATE_CONNECTION_PENDING ||
                                   p.state == ENET_PEER_STATE_CONNECTION_SUCCEEDED;
            if (!settingUp) {
                startedAt_[i] = 0;
                continue;
            }
            if (startedAt_[i] == 0) {
                startedAt_[i] = now == 0 ? 1 : now;
                continue;
            }
            if (ENET_TIME_DIFFERENCE(now, startedAt_[i]) < kConnectSetupMs) continue;
            enet_peer_reset(&p);
            startedAt_[i] = 0;
            ++abandoned_;
        }
    }
    std::uint16_t port() const { return host_->address.port; }
    std::uint16_t LocalPort() const override { return server_ ? port() : 0; }
    int receiveBuffer() const {
        int bytes = 0;
        socklen_t size = sizeof bytes;
        getsockopt(host_->socket, SOL_SOCKET, SO_RCVBUF, &bytes, &size);
        return bytes;
    }

private:
    ENetHost* host_;
    bool server_;
    ENetPeer* pending_ = nullptr;
    PeerHandle nextHandle_ = 1;
    std::map<PeerHandle, ENetPeer*> peers_;
    std::vector<enet_uint32> startedAt_;  // by peer slot: when its set-up began (0: none)
    std::uint64_t abandoned_ = 0;
};
}  // namespace

// The result is kept so that listening and connecting can report a failed start, and so that the
// destructor undoes only a start that succeeded.
EnetNetwork::EnetNetwork() : ok_(enet_initialize() == 0) {}
EnetNetwork::~EnetNetwork() {
    if (ok_) enet_deinitialize();
}

std::unique_ptr<Transport> EnetNetwork::Listen(std::uint16_t port, int maxPeers,
                                               std::string& error) {
    return ListenOn("", port, maxPeers, error);
}

std::unique_ptr<Transport> EnetNetwork::ListenOn(const std::string& address, std::uint16_t port,
                                                 int maxPeers, std::string& error) {
    if (!ok_) {
        error = "ENet failed to start";
        return nullptr;
    }
    ENetAddress a;
    a.host = ENET_HOST_ANY;
    // An empty address keeps the wildcard. Any other must be a numeric IP, as this call does no
    // name lookup.
    if (!address.empty() && enet_address_set_host_ip(&a, address.c_str()) != 0) {
        error = "bad address " + address;
        return nullptr;
    }
    a.port = port;
    // Clamping happens before the cast, since a negative count would become a huge unsigned one.
    // The two zeros leave bandwidth unlimited.
    ENetHost* host =
        enet_host_create(&a, static_cast<std::size_t>(std::max(1, maxPeers)), kChannels, 0, 0);
    if (!host) {
        error = "cannot open UDP port " + std::to_string(port);
        return nullptr;
    }
    enet_socket_set_option(host->socket, ENET_SOCKOPT_RCVBUF, kReceiveBufferBytes);
#ifdef SO_RCVBUFFORCE
    // Past the system's cap where the process may (it fails quietly otherwise).
    const int force = kReceiveBufferBytes;
    setsockopt(host->socket, SOL_SOCKET, SO_RCVBUFFORCE, &force, sizeof force);
#endif
    if (port == 0) {
        // ENet leaves the chosen port unreported; ask the socket.
        ENetAddress bound;
        // port() reads the host's address field, so the real port is stored there.
        if (enet_socket_get_address(host->socket, &bound) == 0) host->address.port = bound.port;
    }
    return std::make_unique<EnetTransport>(host, true);
}

// Success means only that the attempt has begun; Connected arrives later through Poll. Until a
// transport owns the host, each failure path has to destroy it.
std::unique_ptr<Transport> EnetNetwork::Connect(const std::string& address, std::uint16_t port,
                                                std::string& error) {
    if (!ok_) {
        error = "ENet failed to start";
        return nullptr;
    }
    ENetHost* host = enet_host_create(nullptr, 1, kChannels, 0, 0);
    if (!host) {
        error = "cannot open a UDP socket";
        return nullptr;
    }
    ENetAddress a;
    // Unlike the listening address, this may be a host name, and resolving it can block.
    if (enet_address_set_host(&a, address.c_str()) != 0) {
        enet_host_destroy(host);
        error = "cannot resolve " + address;
        return nullptr;
    }
    a.port = port;
    ENetPeer* peer = enet_host_connect(host, &a, kChannels, kProtocolVersion);
    if (!peer) {
        enet_host_destroy(host);
        error = "cannot start connecting";
        return nullptr;
    }
    // Quicker failure detection than ENet's defaults: the session decides about slow links.
    enet_peer_timeout(peer, 0, 2000, 5000);
    auto t = std::make_unique<EnetTransport>(host, false);
    t->SetPending(peer);
    // Sends the connect request now instead of at the first Poll.
    enet_host_flush(host);
    return t;
}

std::uint16_t EnetNetwork::BoundPort(const Transport& transport) {
    // The cast is unchecked, so the transport must come from this class.
    return static_cast<const EnetTransport&>(transport).port();
}

int EnetNetwork::ReceiveBufferBytes(const Transport& transport) {
    return static_cast<const EnetTransport&>(transport).receiveBuffer();
}

}  // namespace orv::net
