#pragma once
// The hub of the star: every peer talks to it. It hands out player ids, keeps its own record
// of every networked object (layout, authorities, current field values), forwards spawns,
// despawns, remote calls and state, and trusts no client: each message is checked against
// that record and against size and rate limits, failures are dropped and counted, and a peer
// that keeps failing is disconnected. Runs inside the hosting peer or in orvane-server.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Log.hpp"
#include "net/Connection.hpp"
#include "net/StateSender.hpp"
#include "net/Transport.hpp"
#include "net/Wire.hpp"

namespace orv::net {

struct RelayConfig {
    std::string name = "Orvane";
    int maxPlayers = 16;
    int maxStrikes = 16;             ///< bad messages before a peer is disconnected
    double messagesPerSecond = 500;  ///< reliable messages a peer may send, sustained
    double messageBurst = 2500;
    double datagramsPerSecond = 150;
    double datagramBurst = 300;
    std::size_t maxObjectsPerPlayer = 5000;  ///< live spawns one peer may hold
    ConnectionConfig connection;
};

/// What the relay refused, by rule.
struct RelayStats {
    std::uint64_t malformed = 0;        ///< undecodable datagrams or messages, bad sizes
    std::uint64_t forgedCalls = 0;      ///< remote calls from outside their sources
    std::uint64_t foreignState = 0;     ///< state updates from a peer without state authority
    std::uint64_t foreignDespawns = 0;  ///< despawns from a peer without state authority
    std::uint64_t badSpawns = 0;        ///< spawns outside the sender's namespace or the spawn rule
    std::uint64_t rateLimited = 0;      ///< datagrams or messages over the rate limits
    std::uint64_t kicked = 0;           ///< peers disconnected for bad messages
    std::uint64_t bytesSent = 0;
    std::uint64_t bytesReceived = 0;
    std::uint64_t datagramsSent = 0;
};

class Relay {
public:
    Relay(std::unique_ptr<Transport> transport, RelayConfig config, Log& log);
    ~Relay();

    /// Takes in what arrived by `now`.
    void Receive(double now);
    /// Sends one datagram to every peer.
    void Send(double now);
    /// Tells every peer the session is over, with `reason`, and lets them go once they have
    /// the message (or after a second); keep calling Receive and Send until closed().
    void Close(const std::string& reason, double now);
    /// Lets every peer go at once.
    void CloseNow();
    bool closed() const { return closed_; }

    PlayerId master() const { return master_; }
    std::vector<PlayerId> players() const;
    std::size_t objectCount() const { return objects_.size(); }
    const RelayStats& stats() const { return stats_; }
    std::uint32_t tick() const { return tick_; }
    /// Bytes sent to one player's peer so far (datagram payloads).
    std::uint64_t BytesSentTo(PlayerId player) const;
    std::uint64_t DatagramsSentTo(PlayerId player) const;

private:
    struct Client;
    struct Object {
        SpawnMessage record;
        std::vector<std::uint32_t> versions;
    };
    Client* FindClient(PlayerId p);
    void OnConnected(PeerHandle peer, double now);
    void OnDatagram(Client& c, std::span<const std::uint8_t> data, double now);
    void OnMessage(Client& c, Message& m, double now);
    void OnHello(Client& c, const Message& m, double now);
    void OnSpawn(Client& c, SpawnMessage& s);
    void OnDespawn(Client& c, NetworkId id);
    void OnRpc(Client& c, RpcMessage& rpc);
    void SendTo(Client& c, Message m);
    void SendSpawn(Client& c, const Object& o);
    void Strike(Client& c, std::uint64_t& counter, const std::string& what);
    void Remove(PeerHandle peer, const std::string& why);
    void Refuse(Client& c, const std::string& reason, double now);
    std::string Describe(const Client& c) const;

    std::unique_ptr<Transport> transport_;
    RelayConfig config_;
    Log& log_;
    std::map<PeerHandle, std::unique_ptr<Client>> clients_;
    std::vector<PlayerId> joinOrder_;
    std::map<NetworkId, Object> objects_;
    std::map<PlayerId, std::size_t> objectsBy_;  // live objects per state authority
    std::vector<NetworkId> order_;
    bool orderDirty_ = false;
    PlayerId master_;
    std::uint16_t nextPlayer_ = 0;
    std::uint32_t tick_ = 0;
    RelayStats stats_;
    bool closed_ = false;
    bool closing_ = false;
    double closeDeadline_ = 0.0;
    std::string closeReason_;
};

}  // namespace orv::net
