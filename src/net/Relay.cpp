#include "net/Relay.hpp"

#include <algorithm>

#include "net/SessionRules.hpp"

namespace orv::net {

namespace {
/// How long sent state waits for its acknowledgement before it goes again.
constexpr double kHandshakeSeconds = 5.0;
double ResendAfter(double rtt) {
    return std::clamp(rtt * 1.25 + 0.02, 0.06, 0.5);
}
}  // namespace

struct Relay::Client {
    PeerHandle peer = 0;
    PlayerId player;
    bool welcomed = false;
    bool closing = false;
    double closeAt = 0.0;
    int strikes = 0;
    bool kick = false;
    double messageTokens = 0.0;
    double datagramTokens = 0.0;
    double lastRefill = 0.0;
    double connectedAt = 0.0;
    std::uint64_t bytesSent = 0;
    std::uint64_t datagramsSent = 0;
    Connection connection;
    StateSender state;

    Client(PeerHandle p, ConnectionConfig cc, double now)
        : peer(p), lastRefill(now), connectedAt(now), connection(cc, now) {}
};

Relay::Relay(std::unique_ptr<Transport> transport, RelayConfig config, Log& log)
    : transport_(std::move(transport)), config_(std::move(config)), log_(log) {}

Relay::~Relay() {
    CloseNow();
}

std::vector<PlayerId> Relay::players() const {
    return joinOrder_;
}

Relay::Client* Relay::FindClient(PlayerId p) {
    for (auto& [h, c] : clients_)
        if (c->welcomed && c->player == p) return c.get();
    return nullptr;
}

std::uint64_t Relay::BytesSentTo(PlayerId player) const {
    for (auto& [h, c] : clients_)
        if (c->player == player) return c->bytesSent;
    return 0;
}

std::uint64_t Relay::DatagramsSentTo(PlayerId player) const {
    for (auto& [h, c] : clients_)
        if (c->player == player) return c->datagramsSent;
    return 0;
}

std::string Relay::Describe(const Client& c) const {
    return c.welcomed ? "player " + std::to_string(c.player.value)
                      : "peer " + std::to_string(c.peer);
}

void Relay::Strike(Client& c, std::uint64_t& counter, const std::string& what) {
    ++counter;
    ++c.strikes;
    log_.Warning("[Relay] Dropped " + what + " from " + Describe(c));
    if (c.strikes >= config_.maxStrikes && !c.kick) {
        c.kick = true;
        ++stats_.kicked;
        log_.Warning("[Relay] Disconnecting " + Describe(c) + ": too many bad messages");
    }
}

void Relay::Receive(double now) {
    if (closed_) return;
    if (closing_) {
        bool delivered = true;
        for (auto& [h, c] : clients_)
            if (c->welcomed && !c->connection.Idle()) delivered = false;
        if (delivered || now >= closeDeadline_) {
            CloseNow();
            return;
        }
    }
    TransportEvent e;
    while (transport_->Poll(now, e)) {
        switch (e.type) {
            case TransportEvent::Type::Connected:
                OnConnected(e.peer, now);
                break;
            case TransportEvent::Type::Disconnected:
                Remove(e.peer, "left");
                break;
            case TransportEvent::Type::Received: {
                auto it = clients_.find(e.peer);
                if (it != clients_.end()) OnDatagram(*it->second, e.data, now);
                break;
            }
        }
        // Kicks happen between events so no handler sees its client vanish.
        std::vector<PeerHandle> kicked;
        for (auto& [h, c] : clients_)
            if (c->kick) kicked.push_back(h);
        for (PeerHandle h : kicked) {
            transport_->Disconnect(h);
            Remove(h, "was disconnected");
        }
    }
    std::vector<PeerHandle> gone;
    for (auto& [h, c] : clients_) {
        if (c->connection.TimedOut(now))
            gone.push_back(h);
        else if (!c->welcomed && !c->closing && now - c->connectedAt > kHandshakeSeconds)
            gone.push_back(h);  // a link that never says hello holds a slot for nothing
        else if (c->closing && (c->connection.Idle() || now >= c->closeAt))
            gone.push_back(h);
    }
    for (PeerHandle h : gone) {
        const bool timedOut = clients_[h]->connection.TimedOut(now);
        transport_->Disconnect(h);
        Remove(h, timedOut ? "timed out" : "was refused");
    }
}

void Relay::OnConnected(PeerHandle peer, double now) {
    auto c = std::make_unique<Client>(peer, config_.connection, now);
    c->messageTokens = config_.messageBurst;
    c->datagramTokens = config_.datagramBurst;
    Client& ref = *c;
    clients_[peer] = std::move(c);
    ref.connection.onMessageAcked = [&ref](std::uint16_t id) { ref.state.OnMessageAcked(id); };
    ref.connection.onPacketAcked = [&ref](std::uint16_t seq) { ref.state.OnPacketAcked(seq); };
}

void Relay::OnDatagram(Client& c, std::span<const std::uint8_t> data, double now) {
    stats_.bytesReceived += data.size();
    const double elapsed = std::max(0.0, now - c.lastRefill);
    c.lastRefill = now;
    c.datagramTokens =
        std::min(config_.datagramBurst, c.datagramTokens + elapsed * config_.datagramsPerSecond);
    c.messageTokens =
        std::min(config_.messageBurst, c.messageTokens + elapsed * config_.messagesPerSecond);
    if (c.datagramTokens < 1.0) {
        Strike(c, stats_.rateLimited, "a datagram over the rate limit");
        return;
    }
    c.datagramTokens -= 1.0;
    if (data.size() > kMaxDatagramBytes) {
        Strike(c, stats_.malformed,
               "an oversized datagram (" + std::to_string(data.size()) + " bytes)");
        return;
    }

    std::vector<StateUpdate> updates;
    std::vector<std::vector<std::uint8_t>> messages;
    bool foreign = false;
    auto readState = [&](ReadStream& r) {
        std::uint32_t tick;
        const bool ok = ReadStateBlock(
            r, tick,
            [&](NetworkId id) -> const ObjectLayout* {
                auto it = objects_.find(id);
                if (it == objects_.end()) return nullptr;
                if (it->second.record.stateAuthority != c.player) foreign = true;
                return &it->second.record.layout;
            },
            updates);
        return ok && c.welcomed;
    };
    const auto result = c.connection.ReadPacket(data, now, messages, readState);
    if (result == Connection::ReadResult::Stale) return;
    if (result == Connection::ReadResult::Malformed) {
        Strike(c, foreign ? stats_.foreignState : stats_.malformed,
               foreign ? "a state update for objects it has no state authority over"
                       : "a malformed datagram");
        return;
    }
    if (foreign) {
        Strike(c, stats_.foreignState, "a state update for objects it has no state authority over");
    } else {
        for (StateUpdate& u : updates) {
            Object& o = objects_[u.id];
            for (auto& [field, value] : u.fields) {
                if (o.record.values[field] == value) continue;
                o.record.values[field] = std::move(value);
                ++o.versions[field];
            }
        }
    }
    for (auto& bytes : messages) {
        if (c.kick) break;
        if (c.messageTokens < 1.0) {
            Strike(c, stats_.rateLimited, "a message over the rate limit");
            continue;
        }
        c.messageTokens -= 1.0;
        Message m;
        if (!DecodeMessage(bytes, m)) {
            Strike(c, stats_.malformed, "a malformed message");
            continue;
        }
        OnMessage(c, m, now);
    }
}

void Relay::OnMessage(Client& c, Message& m, double now) {
    if (m.type == MessageType::Hello) {
        OnHello(c, m, now);
        return;
    }
    if (!c.welcomed || c.closing) {
        Strike(c, stats_.malformed, "a message before its handshake");
        return;
    }
    switch (m.type) {
        case MessageType::Spawn:
            OnSpawn(c, m.spawn);
            break;
        case MessageType::Despawn:
            OnDespawn(c, m.id);
            break;
        case MessageType::Rpc:
            OnRpc(c, m.rpc);
            break;
        default:
            Strike(c, stats_.malformed, "a message only the relay may send");
            break;
    }
}

void Relay::SendTo(Client& c, Message m) {
    auto bytes = EncodeMessage(m);
    if (bytes.empty() || !c.connection.SendMessage(std::move(bytes))) {
        log_.Warning("[Relay] Disconnecting " + Describe(c) + ": it falls too far behind");
        c.kick = true;
    }
}

void Relay::Refuse(Client& c, const std::string& reason, double now) {
    log_.Console("[Relay] Refused " + Describe(c) + ": " + reason);
    Message m;
    m.type = MessageType::Refuse;
    m.text = reason;
    SendTo(c, std::move(m));
    c.closing = true;
    c.closeAt = now + 1.0;
}

void Relay::OnHello(Client& c, const Message& m, double now) {
    if (c.welcomed || c.closing) {
        Strike(c, stats_.malformed, "a second handshake");
        return;
    }
    if (closing_) {
        Refuse(c, "the session is closing", now);
        return;
    }
    if (m.version != kProtocolVersion) {
        Refuse(c,
               "protocol version " + std::to_string(m.version) + " is not " +
                   std::to_string(kProtocolVersion),
               now);
        return;
    }
    if (static_cast<int>(joinOrder_.size()) >= config_.maxPlayers) {
        Refuse(c, "the session is full", now);
        return;
    }
    if (nextPlayer_ == 65535) {
        Refuse(c, "the session has run out of player ids", now);
        return;
    }
    c.player = PlayerId{++nextPlayer_};
    c.welcomed = true;
    if (!master_) master_ = c.player;
    log_.Console("[Relay] Player " + std::to_string(c.player.value) + " joined");

    Message welcome;
    welcome.type = MessageType::Welcome;
    welcome.player = c.player;
    welcome.master = master_;
    welcome.maxPlayers = static_cast<std::uint8_t>(std::clamp(config_.maxPlayers, 0, 255));
    welcome.text = config_.name;
    SendTo(c, std::move(welcome));
    // A late joiner gets every live object with its current state, then every player.
    for (auto& [id, o] : objects_) SendSpawn(c, o);
    joinOrder_.push_back(c.player);
    for (PlayerId p : joinOrder_) {
        Message joined;
        joined.type = MessageType::PlayerJoined;
        joined.player = p;
        SendTo(c, std::move(joined));
    }
    for (auto& [h, other] : clients_) {
        if (other.get() == &c || !other->welcomed) continue;
        Message joined;
        joined.type = MessageType::PlayerJoined;
        joined.player = c.player;
        SendTo(*other, std::move(joined));
    }
}

void Relay::SendSpawn(Client& c, const Object& o) {
    Message m;
    m.type = MessageType::Spawn;
    m.spawn = o.record;
    auto bytes = EncodeMessage(m);
    auto id = bytes.empty() ? std::nullopt : c.connection.SendMessage(std::move(bytes));
    if (!id) {
        c.kick = true;
        return;
    }
    c.state.Track(o.record.id, id, o.versions);
}

void Relay::OnSpawn(Client& c, SpawnMessage& s) {
    if (s.sceneObject) {
        if (c.player != master_ || s.id.creator.IsValid() || s.inputAuthority.IsValid()) {
            Strike(c, stats_.badSpawns,
                   "a scene object announcement from a peer that is not the master");
            return;
        }
        if (objects_.contains(s.id)) return;  // already announced by an earlier master
    } else {
        const SpawnVerdict verdict = CheckSpawnAuthority(c.player, s.id, s.inputAuthority, master_);
        if (verdict != SpawnVerdict::Allowed) {
            Strike(c, stats_.badSpawns,
                   "a spawn of " + s.id.ToString() + ": " + std::string(net::Describe(verdict)));
            return;
        }
        if (s.templateName.empty() || objects_.contains(s.id)) {
            Strike(c, stats_.badSpawns,
                   "a spawn with a missing template or a used id (" + s.id.ToString() + ")");
            return;
        }
    }
    if (objectsBy_[c.player] >= config_.maxObjectsPerPlayer) {
        Strike(c, stats_.rateLimited,
               "a spawn beyond its limit of " + std::to_string(config_.maxObjectsPerPlayer) +
                   " objects");
        return;
    }
    ++objectsBy_[c.player];
    s.stateAuthority = c.player;
    Object& o = objects_[s.id];
    o.record = std::move(s);
    o.versions.assign(o.record.values.size(), 1);
    orderDirty_ = true;
    for (auto& [h, other] : clients_) {
        if (other.get() == &c || !other->welcomed || other->closing) continue;
        SendSpawn(*other, o);
    }
}

void Relay::OnDespawn(Client& c, NetworkId id) {
    auto it = objects_.find(id);
    if (it == objects_.end()) return;  // already gone: a harmless race
    if (it->second.record.stateAuthority != c.player) {
        Strike(c, stats_.foreignDespawns,
               "a despawn of " + id.ToString() + " it has no state authority over");
        return;
    }
    if (objectsBy_[c.player] > 0) --objectsBy_[c.player];
    objects_.erase(it);
    orderDirty_ = true;
    for (auto& [h, other] : clients_) {
        other->state.Forget(id);
        if (other.get() == &c || !other->welcomed) continue;
        Message m;
        m.type = MessageType::Despawn;
        m.id = id;
        SendTo(*other, std::move(m));
    }
}

void Relay::OnRpc(Client& c, RpcMessage& rpc) {
    auto it = objects_.find(rpc.id);
    if (it == objects_.end()) return;  // despawned meanwhile
    const SpawnMessage& o = it->second.record;
    if (rpc.index >= o.layout.rpcs.size()) {
        Strike(c, stats_.malformed, "a remote call with an unknown index on " + rpc.id.ToString());
        return;
    }
    const RpcRule rule = o.layout.rpcs[rpc.index];
    const CallVerdict verdict =
        CheckCallSource(rule.sources, c.player, o.inputAuthority, o.stateAuthority);
    if (verdict != CallVerdict::Allowed) {
        Strike(c, stats_.forgedCalls,
               "remote call #" + std::to_string(rpc.index) + " on " + rpc.id.ToString() +
                   ": its sender is not its " + std::string(MissingRole(verdict)));
        return;
    }
    rpc.sender = c.player;
    for (auto& [h, other] : clients_) {
        if (!other->welcomed || other->closing) continue;
        if (!RelayDeliversCall(rule.targets, c.player, other->player, o.stateAuthority)) continue;
        Message m;
        m.type = MessageType::Rpc;
        m.rpc = rpc;
        SendTo(*other, std::move(m));
    }
}

void Relay::Remove(PeerHandle peer, const std::string& why) {
    auto it = clients_.find(peer);
    if (it == clients_.end()) return;
    const bool welcomed = it->second->welcomed;
    const PlayerId left = it->second->player;
    clients_.erase(it);
    if (!welcomed) return;
    log_.Console("[Relay] Player " + std::to_string(left.value) + " " + why);
    std::erase(joinOrder_, left);
    master_ = MasterAfterLeave(master_, left, joinOrder_);
    if (joinOrder_.empty()) {
        objects_.clear();
        objectsBy_.clear();
        orderDirty_ = true;
        return;
    }
    for (auto o = objects_.begin(); o != objects_.end();) {
        switch (OnPlayerLeaving(left, o->second.record.inputAuthority,
                                o->second.record.stateAuthority)) {
            case LeaveOutcome::Despawned:
                for (auto& [h, c] : clients_) c->state.Forget(o->first);
                o = objects_.erase(o);
                orderDirty_ = true;
                continue;
            case LeaveOutcome::PassesToMaster:
                o->second.record.stateAuthority = master_;
                break;
            case LeaveOutcome::Stays:
                break;
        }
        ++o;
    }
    objectsBy_.clear();
    for (auto& [id, o] : objects_) ++objectsBy_[o.record.stateAuthority];
    for (auto& [h, c] : clients_) {
        if (!c->welcomed) continue;
        Message m;
        m.type = MessageType::PlayerLeft;
        m.player = left;
        m.master = master_;
        SendTo(*c, std::move(m));
    }
}

void Relay::Send(double now) {
    if (closed_) return;
    ++tick_;
    if (orderDirty_) {
        order_.clear();
        for (auto& [id, o] : objects_) order_.push_back(id);
        orderDirty_ = false;
    }
    for (auto& [h, c] : clients_) {
        Client& client = *c;
        auto datagram = client.connection.WritePacket(now, [&](WriteStream& w, std::uint16_t seq) {
            if (!client.welcomed) return;
            client.state.Write(
                w, seq, tick_, order_,
                [&](NetworkId id) -> std::optional<ReplicaState> {
                    auto it = objects_.find(id);
                    if (it == objects_.end() || it->second.record.stateAuthority == client.player)
                        return std::nullopt;
                    return ReplicaState{&it->second.record.layout, &it->second.record.values,
                                        &it->second.versions};
                },
                now, ResendAfter(client.connection.rtt()));
        });
        client.bytesSent += datagram.size();
        ++client.datagramsSent;
        stats_.bytesSent += datagram.size();
        ++stats_.datagramsSent;
        transport_->Send(h, datagram);
    }
    transport_->Flush();
}

void Relay::Close(const std::string& reason, double now) {
    if (closed_ || closing_) return;
    closing_ = true;
    closeReason_ = reason;
    closeDeadline_ = now + 1.0;
    for (auto& [h, c] : clients_) {
        if (!c->welcomed) continue;
        Message m;
        m.type = MessageType::Closing;
        m.text = reason;
        SendTo(*c, std::move(m));
    }
}

void Relay::CloseNow() {
    if (closed_) return;
    for (auto& [h, c] : clients_) transport_->Disconnect(h);
    transport_->Flush();
    clients_.clear();
    joinOrder_.clear();
    objects_.clear();
    objectsBy_.clear();
    closed_ = true;
    log_.Console("[Relay] Session closed" +
                 (closeReason_.empty() ? std::string() : ": " + closeReason_));
}

}  // namespace orv::net
