/*
 * Runs the hub of a session: peers send it spawns, calls and state, and it checks who may send
 * each, keeps the current copy of the objects and passes changes on to the others. Receive drains
 * the transport, hands messages to the On... handlers and then clears out dead, refused and
 * expired links; Send is the other half and writes one datagram per due link. Handlers never erase
 * a client: they set kick or closing, and Receive removes it later through Remove, which ends in
 * Hold or Leave. Objects live in objects_, while byId_, slots_ and the per-kind tables only point
 * into or count them, so they must change together.
 */
#include "net/Relay.hpp"

#include <algorithm>
#include <cmath>

#include "core/PilotName.hpp"
#include "net/Quantize.hpp"
#include "net/RelayClient.hpp"
#include "net/SessionRules.hpp"

namespace orv::net {

// The order here is the order in which FormatRelayStats prints. The names are string literals, so
// the pointers stay valid after the vector is gone, while the values are copies of the moment.
std::vector<std::pair<const char*, std::uint64_t>> RelayCounters(const RelayStats& s) {
    return {{"malformed", s.malformed},
            {"forgedCalls", s.forgedCalls},
            {"foreignState", s.foreignState},
            {"foreignDespawns", s.foreignDespawns},
            {"badSpawns", s.badSpawns},
            {"unknownTemplates", s.unknownTemplates},
            {"refusedSpawns", s.refusedSpawns},
            {"lyingSpawns", s.lyingSpawns},
            {"unruledSpawns", s.unruledSpawns},
            {"shipLies", s.shipLies},
            {"boltLies", s.boltLies},
            {"missileLies", s.missileLies},
            {"heavyMissileLies", s.heavyMissileLies},
            {"beamLies", s.beamLies},
            {"blastLies", s.blastLies},
            {"coinLies", s.coinLies},
            {"monsterLies", s.monsterLies},
            {"monsterBoltLies", s.monsterBoltLies},
            {"chatLies", s.chatLies},
            {"otherLies", s.otherLies},
            {"pendingClaims", s.pendingClaims},
            {"brokenClaims", s.brokenClaims},
            {"spawnFloods", s.spawnFloods},
            {"strikes", s.strikes},
            {"missingObjects", s.missingObjects},
            {"unknownObjects", s.unknownObjects},
            {"rateLimited", s.rateLimited},
            {"heldState", s.heldState},
            {"droppedState", s.droppedState},
            {"refusedJoins", s.refusedJoins},
            {"refusedFull", s.refusedFull},
            {"refusedVersion", s.refusedVersion},
            {"refusedClosing", s.refusedClosing},
            {"refusedBanned", s.refusedBanned},
            {"refusedPassword", s.refusedPassword},
            {"refusedResumes", s.refusedResumes},
            {"resumes", s.resumes},
            {"unfinishedJoins", s.unfinishedJoins},
            {"abandonedConnects", s.abandonedConnects},
            {"kicked", s.kicked},
            {"removed", s.removed},
            {"refusedNames", s.refusedNames},
            {"refusedTakenNames", s.refusedTakenNames},
            {"liveResumes", s.liveResumes},
            {"datagramsReceived", s.datagramsReceived},
            {"datagramsSent", s.datagramsSent},
            {"bytesReceived", s.bytesReceived},
            {"bytesSent", s.bytesSent}};
}

// Builds one line such as "malformed=0 forgedCalls=2 foreignState=0". The space goes in front of a
// pair, and only when something is there already, so the line neither starts nor ends with one.
std::string FormatRelayStats(const RelayStats& s) {
    std::string out;
    for (const auto& [name, v] : RelayCounters(s)) {
        if (!out.empty()) out += ' ';
        out += name;
        out += '=';
        out += std::to_string(v);
    }
    return out;
}

// standby_ is read from the member config_, because the parameter has been moved from. Members
// initialise in declaration order, so config_ has to be declared ahead of standby_.
Relay::Relay(std::unique_ptr<Transport> transport, RelayConfig config, Log& log)
    : transport_(std::move(transport)),
      config_(std::move(config)),
      log_(log),
      standby_(config_.standby) {}

Relay::~Relay() {
    // Ends the session at once, without the grace second that Close gives. It does nothing if the
    // session has already closed.
    CloseNow();
}

// Held players are in this list too: Hold leaves joinOrder_ alone and only Leave or CloseNow takes
// a player out. Use LivePlayers for those with a working link.
std::vector<PlayerId> Relay::players() const {
    return joinOrder_;
}

std::vector<PlayerId> Relay::heldPlayers() const {
    std::vector<PlayerId> out;
    for (PlayerId p : joinOrder_)
        if (resume_.IsHeld(p)) out.push_back(p);
    return out;
}

std::vector<PlayerId> Relay::LivePlayers() const {
    std::vector<PlayerId> out;
    for (PlayerId p : joinOrder_)
        if (!resume_.IsHeld(p)) out.push_back(p);
    return out;
}

RelayStats Relay::stats() const {
    RelayStats s = stats_;
    // The transport keeps this count itself, so it is filled in on the copy. Without a transport
    // the last total that Receive noted stands in.
    s.abandonedConnects = transport_ ? transport_->abandonedConnects() : transportAbandoned_;
    return s;
}

// Gives null for a held player, whose client is gone. The welcomed test also passes over an old
// link that OnResume has displaced, which still carries the same player id until it is removed.
Relay::Client* Relay::FindClient(PlayerId p) {
    for (auto& [h, c] : clients_)
        if (c->welcomed && c->player == p) return c.get();
    return nullptr;
}

// The count belongs to the link and goes with it in Remove, so a held player gives 0 and a
// returning one is counted on its new link.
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
    std::string who =
        c.welcomed ? "player " + std::to_string(c.player.value) : "peer " + std::to_string(c.peer);
    if (!c.address.empty()) who += " (" + c.address + ")";
    return who;
}

// Walks joinOrder_ on the outside so that the rows come out in join order rather than by peer
// handle. Held players have no welcomed client and get no row.
std::vector<RelayPeer> Relay::Peers() const {
    std::vector<RelayPeer> out;
    for (PlayerId p : joinOrder_) {
        for (auto& [h, c] : clients_) {
            if (!c->welcomed || c->player != p) continue;
            RelayPeer peer;
            peer.player = p;
            peer.name = c->name;
            peer.address = c->address;
            peer.rtt = c->connection.rtt();
            peer.loss = c->connection.loss();
            auto owned = objectsBy_.find(p);
            peer.objects = owned == objectsBy_.end() ? 0 : owned->second;
            // joinedAt is set again by a resume, so this is the time since the last return, not
            // since the first join. now_ is the time of the last Receive.
            peer.seconds = std::max(0.0, now_ - c->joinedAt);
            out.push_back(std::move(peer));
        }
    }
    return out;
}

// Only says goodbye and marks the link; Receive cuts it once the message is acknowledged or
// closeAt passes. False means the player has no live link, which includes a held one, or is
// already on its way out.
bool Relay::RemovePlayer(PlayerId player, const std::string& reason) {
    Client* c = FindClient(player);
    if (!c || c->closing) return false;
    ++stats_.removed;
    Message m;
    m.type = MessageType::Removed;
    m.text = reason;
    SendTo(*c, std::move(m));
    // Gone once the message is through, a second at most.
    c->closing = true;
    c->closeAt = now_ + 1.0;
    // A farewell also takes precedence over whatever reason Remove is given, and it keeps the
    // player from being held for a return.
    c->farewell = "was removed (" + reason + ")";
    return true;
}

void Relay::Notify(const std::string& text) {
    const std::string line = SanitiseLine(text, kMaxNoticeBytes);
    // A text that has nothing left after cleaning is not sent at all.
    if (line.empty()) return;
    for (auto& [h, c] : clients_) {
        if (!c->welcomed || c->closing) continue;
        Message m;
        m.type = MessageType::Notice;
        m.text = line;
        SendTo(*c, std::move(m));
    }
}

// Counts an offence against a peer. The counter is a field of stats_, so one call raises both the
// specific count and the total. With a decay of 0.1 per second, a peer at 3.0 that behaves for 10
// s fades to 2.0 and then stands at 3.0 again with the new strike. The fade is worked out only
// here, from the time since the last strike.
void Relay::Strike(Client& c, std::uint64_t& counter, const std::string& what) {
    ++counter;
    ++stats_.strikes;
    // Strikes fade with good behaviour: a rare fault never adds up, a stream of lies does.
    c.strikes = std::max(0.0, c.strikes - (now_ - c.strikesAt) * config_.strikeDecayPerSecond);
    c.strikesAt = now_;
    c.strikes += 1.0;
    log_.Warning("[Relay] Dropped " + what + " from " + Describe(c));
    if (c.strikes >= config_.maxStrikes && !c.kick) {
        // Only a mark: the handler that called Strike still holds a reference to this client, so
        // the removal waits for Receive. The test on kick above keeps a second strike in the same
        // datagram from counting the peer as kicked twice.
        c.kick = true;
        ++stats_.kicked;
        log_.Warning("[Relay] Disconnecting " + Describe(c) + ": too many bad messages");
    }
}

// The mild counterpart of Strike, for refusals that say nothing bad about the peer. The kind is
// the key for logging once, so it must be a fixed phrase; with an id in it, each refusal would log
// and noted_ would keep growing.
void Relay::Note(std::uint64_t& counter, const std::string& kind, const std::string& what) {
    ++counter;
    if (!noted_.insert(kind).second) return;
    log_.Console("[Relay] Refused " + what + "; further refusals of this kind are counted, not " +
                 "logged");
}

void Relay::Receive(double now) {
    if (closed_) return;
    now_ = now;
    // A closing session goes on exchanging datagrams until each welcomed link has had its messages
    // acknowledged, or the deadline set by Close passes. CloseNow empties clients_, so nothing
    // below may run after it.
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
                // A goodbye leaves at once; a link that broke may come back.
                Remove(e.peer, e.graceful ? "left" : "lost its link", !e.graceful);
                break;
            case TransportEvent::Type::Received: {
                // Datagrams can still be queued for a peer that was removed a moment ago; with no
                // client they are ignored.
                auto it = clients_.find(e.peer);
                if (it != clients_.end()) OnDatagram(*it->second, e.data, now);
                break;
            }
        }
        // Kicks happen between events so no handler sees its client vanish.
        std::vector<PeerHandle> kicked;
        // The handles are gathered first because Remove erases from clients_, which must not
        // happen while this loop walks it.
        for (auto& [h, c] : clients_)
            if (c->kick) kicked.push_back(h);
        for (PeerHandle h : kicked) {
            transport_->Disconnect(h);
            Remove(h, "was disconnected");
        }
    }
    // The transport's count is a running total, and transportAbandoned_ remembers how much of it
    // has been reported. Going from 3 to 5 logs 2 new ones and 5 so far; an unchanged total logs
    // nothing.
    const std::uint64_t abandoned = transport_->abandonedConnects();
    if (abandoned > transportAbandoned_) {
        log_.Warning("[Relay] Let go " + std::to_string(abandoned - transportAbandoned_) +
                     " connect(s) that never completed (" + std::to_string(abandoned) +
                     " so far): spoofed or half-open links");
        transportAbandoned_ = abandoned;
    }
    // Links that end in this pass, with the reason for the log. They are removed after the walk,
    // for the same reason as the kicked ones; holdable names those whose player may be held for a
    // return.
    std::vector<std::pair<PeerHandle, std::string>> gone;
    std::set<PeerHandle> holdable;
    for (auto& [h, c] : clients_) {
        // State that waited too long for its spawn goes, alone.
        while (!c->held.empty() && now - c->held.front().at > config_.holdStateSeconds) {
            // Entries are queued in order of arrival, so the oldest is in front and the loop can
            // stop at the first one still young enough.
            c->held.pop_front();
            ++stats_.droppedState;
        }
        if (c->connection.TimedOut(now)) {
            // A silent link counts as broken rather than left, so this is the one ending in this
            // pass that lets Remove hold the player's place.
            gone.emplace_back(h, "timed out");
            holdable.insert(h);
        } else if (!c->welcomed && !c->closing && !c->waitingHello &&
                   now - c->connectedAt > config_.handshakeSeconds) {
            // A link that never says hello holds a slot for nothing.
            ++stats_.unfinishedJoins;
            log_.Warning("[Relay] Let go " + Describe(*c) + ": no handshake within " +
                         std::to_string(config_.handshakeSeconds).substr(0, 4) + " s (" +
                         std::to_string(stats_.unfinishedJoins) + " so far)");
            gone.emplace_back(h, "never said hello");
        } else if (c->closing && (c->connection.Idle() || now >= c->closeAt)) {
            // Covers refused joins and players removed by the operator alike. For the latter
            // Remove swaps this reason for the farewell.
            gone.emplace_back(h, "was refused");
        }
    }
    for (const auto& [h, why] : gone) {
        // A timed-out link gets no goodbye: if the peer still hears, it comes back for its ship.
        if (holdable.contains(h))
            transport_->Drop(h);
        else
            transport_->Disconnect(h);
        // The client is erased here, so the transport has to be told first, while the handle still
        // means something to both sides.
        Remove(h, why, holdable.contains(h));
    }
    SettlePending(nullptr, false);
    // This is where a held player finally leaves: its window has run out, and Leave despawns or
    // hands over what it still had.
    for (PlayerId p : resume_.Expire(now))
        Leave(p, "did not come back within " +
                     std::to_string(std::lround(config_.resumeWindowSeconds)) + " s");
    UpdateHeir();
}

// Sets up a link that is not yet a player. Both rate limits start with a full bucket, so the first
// burst of a handshake is not refused.
void Relay::OnConnected(PeerHandle peer, double now) {
    auto c = std::make_unique<Client>(peer, config_.connection, now);
    c->messageTokens = config_.messageBurst;
    c->datagramTokens = config_.datagramBurst;
    c->strikesAt = now;
    c->address = transport_->PeerAddress(peer);
    Client& ref = *c;
    clients_[peer] = std::move(c);
    // The callbacks keep a reference to the client. That holds because the Client sits on the heap
    // behind a unique_ptr, so changes to the map do not move it, and the connection that stores
    // the callbacks is part of the same Client.
    ref.connection.onMessageAcked = [&ref](std::uint16_t id) { ref.state.OnMessageAcked(id); };
    ref.connection.onPacketAcked = [&ref](std::uint16_t seq) { ref.state.OnPacketAcked(seq); };
}

// Takes one datagram through the rate limit, the size limit and the connection's own checks, then
// handles its messages and last its state. A failure at an early stage drops all of it.
void Relay::OnDatagram(Client& c, std::span<const std::uint8_t> data, double now) {
    // Set before any check, so even a datagram that is dropped shows the link to be alive.
    // OnResume relies on this to tell a silent link from one still in use.
    c.heardAtTick = tick_;
    stats_.bytesReceived += data.size();
    ++stats_.datagramsReceived;
    // Both buckets refill with elapsed time up to their burst. At 60 per second with a burst of
    // 120, half a second adds 30, and a long pause adds no more than what fills it to 120. The max
    // keeps a clock that steps back from draining them.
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

    std::vector<StateEntry> entries;
    std::vector<std::vector<std::uint8_t>> messages;
    // Run by the connection when it reaches the state part. It gives false for a block that does
    // not decode and also for state from a peer that has not been admitted; the entries are only
    // collected here and applied after the messages.
    auto readState = [&](ReadStream& r) {
        std::uint32_t tick;
        if (!ReadStateBlock(r, tick, entries)) return false;
        c.clock = tick;  // the sender's session tick as it wrote this datagram
        return c.welcomed;
    };
    const auto result = c.connection.ReadPacket(data, now, messages, readState);
    // A stale datagram is an effect of the network, not an offence, so it costs no strike, and any
    // messages or state read from it are left unused.
    if (result == Connection::ReadResult::Stale) return;
    if (result == Connection::ReadResult::Malformed) {
        Strike(c, stats_.malformed, "a malformed datagram");
        return;
    }
    // Goes down to ApplyState with each entry, where it decides which of two values for a field is
    // the newer.
    const std::uint64_t number = c.connection.lastReadNumber();
    // Messages first: a spawn they complete is there for the state that follows.
    for (auto& bytes : messages) {
        // An earlier message in this datagram may have used up the peer's last strike. The client
        // still exists, but nothing more from it is acted on.
        if (c.kick) break;
        if (c.messageTokens < 1.0) {
            Strike(c, stats_.rateLimited, "a message over the rate limit");
            // Goes on instead of returning, so each message over the limit counts as a strike of
            // its own.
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
    for (const StateEntry& entry : entries) {
        if (c.kick) break;
        OnStateEntry(c, entry, number);
    }
}

// Accepts one object's state in steps: the object must be known, the sender must be its state
// authority, the entry must decode by the layout stored with the spawn, and the claims in it must
// hold. Only then does ApplyState change the stored copy; a failure drops the whole entry.
void Relay::OnStateEntry(Client& c, const StateEntry& entry, std::uint64_t number) {
    auto it = byId_.find(entry.id);
    if (it == byId_.end()) {
        // Its spawn is still on the way (an earlier message was lost), or it is already gone:
        // loss and reordering, not an offence. It waits a moment for the spawn.
        ++stats_.heldState;
        // The queue is bounded for each peer. When it is full the oldest entry makes room, since
        // that one has waited longest and is nearest to being dropped anyway.
        if (c.held.size() >= config_.maxHeldState) {
            c.held.pop_front();
            ++stats_.droppedState;
        }
        c.held.push_back({entry, number, now_});
        return;
    }
    Object& o = *it->second;
    if (o.record.stateAuthority != c.player) {
        Strike(
            c, stats_.foreignState,
            "a state update for " + entry.id.ToString() + ", which it has no state authority over");
        return;
    }
    StateUpdate u;
    if (!DecodeStateEntry(entry, o.record.layout, u)) {
        Strike(c, stats_.malformed, "a state update that does not fit its object's layout");
        return;
    }
    if (!UpdateClaimsHold(c, o, u, number)) return;
    ApplyState(o, u, number);
}

// Merges an update field by field into the stored copy. Each field remembers the number of the
// datagram that last set it: after number 12, one from 10 is skipped and one from 13 is taken. The
// marks go back to 0 when another link takes over the object, because the new link counts its
// datagrams by itself and old high marks would block it.
void Relay::ApplyState(Object& o, const StateUpdate& u, std::uint64_t number) {
    if (o.fieldNumbers.size() != o.record.values.size())
        o.fieldNumbers.assign(o.record.values.size(), 0);
    bool changed = false;
    for (const auto& [field, value] : u.fields) {
        // A late datagram never takes a field back to an older value.
        if (number <= o.fieldNumbers[field]) continue;
        // Noted even when the value turns out to be the same. Otherwise an older datagram arriving
        // later could still overwrite a value that has just been confirmed.
        o.fieldNumbers[field] = number;
        if (o.record.values[field] == value) continue;
        o.record.values[field] = value;
        // The version moves only on a real change. The links compare versions to see what a peer
        // still lacks, so a repeated value causes no traffic.
        ++o.versions[field];
        if (field < o.changedAt.size()) o.changedAt[field] = now_;
        changed = true;
        if (field == o.motionField) NoteMotion(o, now_);
    }
    // Found once, here, as it arrives: each link then visits only what changed.
    if (!changed) return;
    SettlePending(&o, false);
    for (auto& [h, c] : clients_)
        if (c->welcomed && c->player != o.record.stateAuthority) c->state.MarkChanged(o.slot, u.id);
}

// Replays the state that came before its object's spawn. The entries are taken out of the queue
// first, because OnStateEntry may push onto the same queue. Each keeps its original datagram
// number, so a newer value that has arrived in the meantime is not undone.
void Relay::ReleaseHeld(Client& c, NetworkId id) {
    std::vector<Client::Held> mine;
    std::erase_if(c.held, [&](Client::Held& h) {
        if (h.entry.id != id) return false;
        mine.push_back(std::move(h));
        return true;
    });
    for (const Client::Held& h : mine) OnStateEntry(c, h.entry, h.number);
}

// Hello and Answer come ahead of the other tests because a peer sends them before it is welcomed,
// and their handlers do their own checks on the state of the handshake. Everything else needs an
// admitted peer.
void Relay::OnMessage(Client& c, Message& m, double now) {
    if (m.type == MessageType::Hello) {
        OnHello(c, m, now);
        return;
    }
    if (m.type == MessageType::Answer) {
        OnAnswer(c, m, now);
        return;
    }
    // A peer on its way out may still be sending what it sent before it heard.
    if (c.closing) return;
    if (!c.welcomed) {
        Strike(c, stats_.malformed, "a message before its handshake");
        return;
    }
    switch (m.type) {
        case MessageType::Spawn:
            OnSpawn(c, m.spawn, now);
            break;
        case MessageType::Despawn:
            OnDespawn(c, m.id, false);
            break;
        case MessageType::Release:
            OnDespawn(c, m.id, true);
            break;
        case MessageType::Rpc:
            OnRpc(c, m.rpc);
            break;
        case MessageType::Standby:
            OnStandby(c, m.port);
            break;
        default:
            Strike(c, stats_.malformed, "a message only the relay may send");
            break;
    }
}

// Queues a message on the peer's connection; it goes out with a later Send. If it cannot be
// encoded or the connection will not take it, the peer is marked for a kick rather than erased, so
// callers may use this while looping over clients_.
void Relay::SendTo(Client& c, Message m) {
    auto bytes = EncodeMessage(m);
    if (bytes.empty() || !c.connection.SendMessage(std::move(bytes))) {
        log_.Warning("[Relay] Disconnecting " + Describe(c) + ": it falls too far behind");
        c.kick = true;
    }
}

// Turns a join away with a reason the peer can show. The link stays open for up to a second so the
// message gets through, and Receive then cuts it. The kind is a field of stats_ and is counted on
// top of the total of refused joins.
void Relay::Refuse(Client& c, std::uint64_t& kind, const std::string& reason, double now) {
    ++stats_.refusedJoins;
    ++kind;
    log_.Console("[Relay] Refused " + Describe(c) + ": " + reason);
    Message m;
    m.type = MessageType::Refuse;
    m.text = reason;
    SendTo(c, std::move(m));
    c.closing = true;
    c.closeAt = now + 1.0;
}

// First step of the handshake. The checks run from closing through version and ban to password,
// and only a peer that passes them reaches Admit. A nonce that is still set means a challenge is
// open, so another Hello then is a fault.
void Relay::OnHello(Client& c, const Message& m, double now) {
    if (c.welcomed || c.closing || !c.nonce.empty()) {
        Strike(c, stats_.malformed, "a second handshake");
        return;
    }
    if (standby_) {
        // The battle has not moved here yet: this peer is answered once it has.
        c.waitingHello = m;
        return;
    }
    // The cleaned name serves the log until the peer is admitted. The text as sent is kept beside
    // it, because Admit judges that one and either accepts it whole or refuses it.
    c.name = SanitiseLine(m.text, kMaxPilotNameBytes);
    c.joinName = m.text;
    if (m.resume) {
        // Asked for a held player back: answered once every check below has passed.
        c.resume = true;
        c.resumePlayer = m.player;
        c.resumeToken = m.token;
    }
    if (closing_) {
        Refuse(c, stats_.refusedClosing, "the session is closing", now);
        return;
    }
    if (m.version != kProtocolVersion) {
        Refuse(c, stats_.refusedVersion,
               "the server runs protocol version " + std::to_string(kProtocolVersion) +
                   "; this game speaks " + std::to_string(m.version),
               now);
        return;
    }
    if (config_.access && config_.access->IsBanned(c.address)) {
        Refuse(c, stats_.refusedBanned, "this address is banned from the server", now);
        return;
    }
    if (config_.access && config_.access->IsPrivate()) {
        // Guessing online is slowed to a few tries a minute per address.
        const std::string from = ParseIpv4(c.address).value_or(c.address);
        // Wrong answers are counted in windows of 60 s from the first one. With a limit of 5, five
        // wrong answers by second 10 mean refusals until second 60 has passed; the entry is then
        // erased and counting starts again.
        if (auto g = wrongPasswords_.find(from); g != wrongPasswords_.end()) {
            if (now - g->second.since > 60.0)
                wrongPasswords_.erase(g);
            else if (g->second.count >= config_.wrongPasswordsPerMinute) {
                Refuse(c, stats_.refusedPassword,
                       "too many wrong passwords from this address; try again in a minute", now);
                return;
            }
        }
        // The password never travels: the peer proves it knows it.
        c.nonce.resize(kChallengeNonceBytes);
        SecureRandomBytes(c.nonce);
        Message challenge;
        challenge.type = MessageType::Challenge;
        challenge.salt = config_.access->salt();
        // The client keeps the nonce, as OnAnswer has to check the proof against the very one that
        // was sent.
        challenge.nonce = c.nonce;
        SendTo(c, std::move(challenge));
        c.connectedAt = now;  // the handshake's time starts again for the answer
        return;
    }
    Admit(c, now);
}

// Second step of the handshake on a private server. It is valid only while a challenge is open.
void Relay::OnAnswer(Client& c, const Message& m, double now) {
    if (c.welcomed || c.closing || c.nonce.empty()) {
        Strike(c, stats_.malformed, "an answer to no challenge");
        return;
    }
    // The nonce is taken out of the client before the proof is looked at, so each challenge can be
    // answered once. The clear makes sure the moved-from vector really is empty, since empty is
    // what marks no open challenge.
    const std::vector<std::uint8_t> nonce = std::move(c.nonce);
    c.nonce.clear();
    if (m.proof.empty()) {
        // An empty proof means no password was given. It is refused but does not count towards the
        // limit on wrong ones.
        Refuse(c, stats_.refusedPassword, "this battle is private: a password is needed", now);
        return;
    }
    if (!config_.access || !config_.access->Admits(nonce, m.proof)) {
        // Keeps the table from growing without end: above 4096 addresses, those whose minute is
        // over are dropped.
        if (wrongPasswords_.size() > 4096)
            std::erase_if(wrongPasswords_, [now](auto& g) { return now - g.second.since > 60.0; });
        Guesses& g = wrongPasswords_[ParseIpv4(c.address).value_or(c.address)];
        // The lookup creates a fresh entry on the first wrong answer, and a count of 0 marks it as
        // new. Only then does the minute start, so later mistakes do not extend it.
        if (g.count == 0) g.since = now;
        ++g.count;
        Refuse(c, stats_.refusedPassword, "wrong password", now);
        return;
    }
    Admit(c, now);
}

// Last step for a new player and a returning one alike. A return branches off before the tests for
// room and name, because the player still has its place in joinOrder_ and its pilot name from the
// first join.
void Relay::Admit(Client& c, double now) {
    if (c.resume) {
        Message back;
        back.player = c.resumePlayer;
        back.token = c.resumeToken;
        c.resume = false;
        OnResume(c, back, now);
        return;
    }
    // Held players count here, so a place that waits for its owner is not given to somebody else.
    if (static_cast<int>(joinOrder_.size()) >= config_.maxPlayers) {
        Refuse(c, stats_.refusedFull, "the session is full", now);
        return;
    }
    // Ids are counted upwards and not used again, so a late message cannot be taken for a newer
    // player's. 65535 is the last one given out.
    if (nextPlayer_ == 65535) {
        Refuse(c, stats_.refusedFull, "the session has run out of player ids", now);
        return;
    }
    // The name is the pilot's in this battle: the ship, its shots and its chat must carry it.
    PilotNameVerdict name = CheckPilotName(c.joinName);
    if (!name.accepted()) {
        Refuse(c, stats_.refusedNames, "this pilot name cannot be used: " + name.problem, now);
        return;
    }
    // Compares keys rather than the names as typed, so two spellings that give the same key count
    // as one name. A held pilot keeps its entry until Leave, so its name stays reserved while it
    // is away.
    for (const auto& [p, pilot] : pilots_) {
        if (pilot.key != name.key) continue;
        Refuse(
            c, stats_.refusedTakenNames,
            "a pilot named \"" + pilot.name + "\" is already in this battle; choose another name",
            now);
        return;
    }
    c.player = PlayerId{++nextPlayer_};
    c.welcomed = true;
    c.joinedAt = now;
    c.name = c.joinName;
    pilots_[c.player] = Pilot{c.joinName, std::move(name.key)};
    // With no master there is nobody to run the objects that belong to no pilot, so the first to
    // arrive takes the role and them. This comes before the welcome, which already names the
    // master.
    if (!master_) {
        master_ = c.player;
        GiveOrphansTo(master_);
    }
    log_.Console("[Relay] Player " + std::to_string(c.player.value) + " joined: \"" + c.name +
                 "\"" + (c.address.empty() ? std::string() : " from " + c.address));

    Message welcome;
    welcome.type = MessageType::Welcome;
    welcome.player = c.player;
    welcome.master = master_;
    // The field on the wire is one byte, so a limit of 300 is told as 255. The test above still
    // uses the real number.
    welcome.maxPlayers = static_cast<std::uint8_t>(std::clamp(config_.maxPlayers, 0, 255));
    welcome.text = config_.name;
    welcome.token = resume_.Issue(c.player);
    welcome.holdSeconds = static_cast<std::uint16_t>(
        std::clamp(std::lround(config_.resumeWindowSeconds), 0L, 65535L));
    SendTo(c, std::move(welcome));
    if (config_.access && !config_.access->messageOfTheDay().empty()) {
        Message motd;
        motd.type = MessageType::Notice;
        motd.text = config_.access->messageOfTheDay();
        SendTo(c, std::move(motd));
    }
    // Added before SendWorld, so the list of players the newcomer gets includes itself. The others
    // are told separately in the loop below.
    joinOrder_.push_back(c.player);
    SendWorld(c);
    for (auto& [h, other] : clients_) {
        if (other.get() == &c || !other->welcomed) continue;
        Message joined;
        joined.type = MessageType::PlayerJoined;
        joined.player = c.player;
        SendTo(*other, std::move(joined));
    }
    if (heirReady_) OfferHeir(c);
}

void Relay::SendWorld(Client& c) {
    // Every live object it holds or that reaches it, with its current state, then every
    // player. What does not reach it yet may later (SweepReach).
    const bool flying = EyeOf(c).has_value();
    for (auto& [id, o] : objects_) {
        // Nearness is measured from the peer's ship. A peer without one has no point to measure
        // from, so it gets every object instead of none.
        if (o.reach != Reach::Everyone && flying) {
            AudienceOf(o, now_, audience_);
            if (std::find(audience_.begin(), audience_.end(), c.player) == audience_.end())
                continue;
        }
        SendSpawn(c, o);
    }
    for (PlayerId p : joinOrder_) {
        Message joined;
        joined.type = MessageType::PlayerJoined;
        joined.player = p;
        SendTo(c, std::move(joined));
    }
}

// Puts a returning player back in its place on a new link. The token must match, and if the old
// link still seems to be there, it must have been silent long enough. What follows is like Admit,
// but with the old id and name, and with objects that are still its own.
void Relay::OnResume(Client& c, const Message& m, double now) {
    const ResumeTable::Verdict verdict = config_.resumeWindowSeconds > 0
                                             ? resume_.Redeem(m.player, m.token)
                                             : ResumeTable::Verdict::Unknown;
    if (verdict == ResumeTable::Verdict::Unknown || verdict == ResumeTable::Verdict::BadToken) {
        // Unknown here (another session, or the window passed), or a token already used.
        Refuse(c, stats_.refusedResumes, "there is no place to return to in this battle", now);
        return;
    }
    if (verdict == ResumeTable::Verdict::NotHeld) {
        // The player's old link has not been noticed dead yet (its address changed, say). A
        // link that still answers is its owner playing: a token shown then was taken from it.
        for (auto& [h, other] : clients_) {
            if (other.get() == &c || !other->welcomed || other->player != m.player) continue;
            // Silence is measured in ticks of Send. With a limit of 60, an old link last heard 30
            // ticks ago is in use and the request is refused; one last heard 90 ticks ago gives
            // way.
            if (tick_ - other->heardAtTick < config_.liveOwnerSilenceSteps) {
                ++stats_.refusedResumes;
                Refuse(c, stats_.liveResumes,
                       "player " + std::to_string(m.player.value) +
                           " is still in this battle; its place cannot be taken",
                       now);
                return;
            }
        }
        // Silent a while: the current token proves it is the same peer, so the old link is
        // let go quietly.
        for (auto& [h, other] : clients_) {
            if (other.get() == &c || !other->welcomed || other->player != m.player) continue;
            // Cleared so that Remove drops the old link without calling Hold or Leave. The player
            // now belongs to the new link, and either call would pull its objects away from it.
            other->welcomed = false;
            other->kick = true;
        }
    }
    resume_.Release(m.player);
    c.player = m.player;
    c.welcomed = true;
    c.joinedAt = now;
    // A pilot comes back under the name it joined with, whatever this Hello said; a relay that
    // took the battle over learns the name from the pilot's first Hello here.
    if (auto pilot = pilots_.find(c.player); pilot != pilots_.end())
        c.name = pilot->second.name;
    else if (PilotNameVerdict name = CheckPilotName(c.joinName); name.accepted())
        pilots_[c.player] = Pilot{c.joinName, std::move(name.key)};
    ++stats_.resumes;
    // Its objects' values now come over the new link, numbered afresh.
    for (auto& [id, o] : objects_)
        if (o.record.stateAuthority == c.player) o.fieldNumbers.assign(o.fieldNumbers.size(), 0);
    if (!master_) {
        // Nobody was left to run the battle's own objects: the first one back takes them.
        master_ = c.player;
        GiveOrphansTo(master_);
    }
    log_.Console("[Relay] Player " + std::to_string(c.player.value) + " reconnected: \"" + c.name +
                 "\"" + (c.address.empty() ? "" : " (" + c.address + ")"));

    Message welcome;
    welcome.type = MessageType::Welcome;
    welcome.player = c.player;
    welcome.master = master_;
    welcome.maxPlayers = static_cast<std::uint8_t>(std::clamp(config_.maxPlayers, 0, 255));
    welcome.text = config_.name;
    welcome.resume = true;
    welcome.token = resume_.Issue(c.player);  // each token serves one return
    welcome.holdSeconds = static_cast<std::uint16_t>(
        std::clamp(std::lround(config_.resumeWindowSeconds), 0L, 65535L));
    SendTo(c, std::move(welcome));
    SendWorld(c);
    // Sent last, after the welcome and the world are queued, and it repeats who the master is.
    Message done;
    done.type = MessageType::Resumed;
    done.master = master_;
    SendTo(c, std::move(done));
    for (auto& [h, other] : clients_) {
        if (other.get() == &c || !other->welcomed) continue;
        Message back;
        back.type = MessageType::PlayerResumed;
        back.player = c.player;
        SendTo(*other, std::move(back));
    }
    if (heirReady_) OfferHeir(c);
}

// Does not go through SendTo, for two reasons: the encoder works with this link's own record of
// templates already sent, and the message id is needed afterwards.
void Relay::SendSpawn(Client& c, const Object& o) {
    Message m;
    m.type = MessageType::Spawn;
    m.spawn = o.record;
    auto bytes = EncodeMessage(m, &c.connection.sentTemplates);
    auto id = bytes.empty() ? std::nullopt : c.connection.SendMessage(std::move(bytes));
    if (!id) {
        c.kick = true;
        return;
    }
    // Ties the object to the id of its spawn message and to the versions that went with it. Later
    // acknowledgements and changes are judged against these, so tracking must follow the send
    // directly.
    c.state.Track(o.record.id, id, o.versions, o.slot);
}

// Tells a harmless race from an invented id. If a creator's highest serial is 40, a despawn for 38
// came too late and is only noted, while one for 41 names an object that never was and earns a
// strike.
void Relay::OnMissingObject(Client& c, NetworkId id, const char* what) {
    // Ids are handed out in order: one beyond its creator's newest never existed.
    auto it = highestSerial_.find(id.creator);
    const bool everSpawned = id.creator.IsValid()
                                 ? it != highestSerial_.end() && id.serial <= it->second
                                 : true;  // scene objects of a scene this relay never saw
    if (!everSpawned) {
        Strike(c, stats_.unknownObjects,
               std::string(what) + " for " + id.ToString() + ", which was never spawned");
        return;
    }
    Note(stats_.missingObjects, std::string("missing:") + what,
         std::string(what) + " for " + id.ToString() + " from " + Describe(c) +
             ": the object is gone (a race with its despawn)");
}

// Takes an object out of every table without telling any peer; callers do that where it is needed.
// The tables hold raw pointers to it, so they are cleaned first and the erase comes last. The
// iterator is invalid afterwards.
void Relay::Forget(std::map<NetworkId, Object>::iterator it) {
    const PlayerId owner = it->second.record.stateAuthority;
    if (objectsBy_[owner] > 0) --objectsBy_[owner];
    // Scene objects are not counted by creator and kind, so they must not lower that count either.
    if (!it->second.record.sceneObject) {
        auto live = liveByKind_.find({it->second.record.id.creator, it->second.kind});
        if (live != liveByKind_.end() && live->second > 0) --live->second;
    }
    for (auto& [h, other] : clients_) other->state.Forget(it->first);
    SettlePending(&it->second, true);
    Unlist(it->second);
    FreeSlot(it->second);
    objects_.erase(it);
}

void Relay::OnDespawn(Client& c, NetworkId id, bool release) {
    auto it = objects_.find(id);
    if (it == objects_.end()) {
        OnMissingObject(c, id, release ? "a release" : "a despawn");
        return;
    }
    if (it->second.record.stateAuthority != c.player) {
        Strike(c, stats_.foreignDespawns,
               std::string(release ? "a release" : "a despawn") + " of " + id.ToString() +
                   " it has no state authority over");
        return;
    }
    // Only the peers that hold a copy hear of its end.
    std::vector<Client*> holders;
    // Gathered before Forget, which wipes the links' records of the object and then the object
    // itself. Afterwards there would be no telling who held a copy.
    if (!release)
        for (auto& [h, other] : clients_)
            if (other.get() != &c && other->welcomed && Holds(*other, it->second))
                holders.push_back(other.get());
    Forget(it);
    // A release is the sender's copy alone: the others keep theirs.
    if (release) return;
    for (Client* other : holders) {
        Message m;
        m.type = MessageType::Despawn;
        m.id = id;
        SendTo(*other, std::move(m));
    }
}

// Checks a call against the rules in the object's own layout, first who may send it and then who
// gets it. The stored record decides on authority, not anything in the message.
void Relay::OnRpc(Client& c, RpcMessage& rpc) {
    auto it = objects_.find(rpc.id);
    if (it == objects_.end()) {
        OnMissingObject(c, rpc.id, "a remote call");
        return;
    }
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
    // Whatever sender the message named is replaced by the player of the link it came over.
    rpc.sender = c.player;
    for (auto& [h, other] : clients_) {
        if (!other->welcomed || other->closing) continue;
        // The caller's own link is not skipped here; whether it hears its own call is up to the
        // rule's targets.
        if (!RelayDeliversCall(rule.targets, c.player, other->player, o.stateAuthority)) continue;
        // A call runs on copies: a peer that holds none has nothing to run it on.
        if (!Holds(*other, it->second)) continue;
        Message m;
        m.type = MessageType::Rpc;
        m.rpc = rpc;
        SendTo(*other, std::move(m));
    }
}

// The one place where a client is erased while the session runs. All that is needed from it is
// copied out beforehand. A link that was not welcomed, or was displaced by a resume, simply goes;
// a player goes on to Hold or Leave.
void Relay::Remove(PeerHandle peer, const std::string& why, bool mayHold) {
    auto it = clients_.find(peer);
    if (it == clients_.end()) return;
    const bool welcomed = it->second->welcomed;
    const PlayerId left = it->second->player;
    // One removed by the operator leaves for that reason, however its link ends.
    const std::string reason = it->second->farewell.empty() ? why : it->second->farewell;
    const std::string who = "\"" + it->second->name + "\"" +
                            (it->second->address.empty() ? "" : " (" + it->second->address + ")");
    // One the operator removed (kicked, banned) never waits to come back, however it goes.
    const bool removedByOperator = it->second->closing || !it->second->farewell.empty();
    clients_.erase(it);
    if (!welcomed) return;
    if (mayHold && !removedByOperator && !closing_ && config_.resumeWindowSeconds > 0) {
        log_.Console("[Relay] Player " + std::to_string(left.value) + " " + reason + ": " + who +
                     "; its ship waits " +
                     std::to_string(std::lround(config_.resumeWindowSeconds)) +
                     " s for its return");
        Hold(left);
        return;
    }
    Leave(left, reason + ": " + who);
}

// Keeps a player's place open after its link broke. It stays in joinOrder_ and keeps the objects
// that take its input, such as its ship, while its other objects pass to the master. The call to
// resume_.Hold has to come first, since LivePlayers would otherwise still offer the player as a
// new master.
void Relay::Hold(PlayerId held) {
    resume_.Hold(held, now_, config_.resumeWindowSeconds);
    // The session's other work goes on: the master's role and the held player's objects
    // without input authority pass to a player who is here.
    const PlayerId newMaster = MasterAfterLeave(master_, held, LivePlayers());
    // Nobody here: the role waits for the first to come back, the objects with their owners.
    if (!newMaster.IsValid()) master_ = kNoPlayer;
    if (newMaster.IsValid()) {
        master_ = newMaster;
        for (auto& [id, o] : objects_) {
            if (o.record.stateAuthority != held || o.record.inputAuthority == held) continue;
            o.record.stateAuthority = master_;
            o.fieldNumbers.assign(o.fieldNumbers.size(), 0);
        }
        CountObjectsByAuthority();
    }
    // Sent after the handover, because the message carries the new master along with the held
    // player.
    TellPlayers(MessageType::PlayerHeld, held);
}

// Counts again from nothing, since the loops that change authority do not adjust the numbers one
// by one. It must run after any such loop.
void Relay::CountObjectsByAuthority() {
    objectsBy_.clear();
    for (auto& [id, o] : objects_) ++objectsBy_[o.record.stateAuthority];
}

void Relay::TellPlayers(MessageType type, PlayerId player) {
    for (auto& [h, c] : clients_) {
        if (!c->welcomed) continue;
        Message m;
        m.type = type;
        m.player = player;
        m.master = master_;
        SendTo(*c, std::move(m));
    }
}

// Ends a player's part in the session for good. It is removed from the lists before the new master
// is chosen, so it cannot be picked itself. Its objects are then despawned, handed over or left
// alone as OnPlayerLeaving decides.
void Relay::Leave(PlayerId left, const std::string& why) {
    resume_.Forget(left);
    pilots_.erase(left);
    log_.Console("[Relay] Player " + std::to_string(left.value) + " " + why);
    std::erase(joinOrder_, left);
    // Only a player who is here runs the battle; with everyone held the role waits.
    master_ = MasterAfterLeave(master_, left, LivePlayers());
    // With neither live nor held players left there is nobody to run objects or to be told of
    // anything, so the world is emptied.
    if (joinOrder_.empty()) {
        ClearObjects();
        return;
    }
    for (auto o = objects_.begin(); o != objects_.end();) {
        switch (OnPlayerLeaving(left, o->second.record.inputAuthority,
                                o->second.record.stateAuthority)) {
            case LeaveOutcome::Despawned:
                // The iterator steps on before Forget erases the entry; erasing from a map leaves
                // the other iterators valid. The continue then skips the step at the end of the
                // loop. No Despawn is sent from here: the peers get PlayerLeft with the new
                // master.
                Forget(o++);
                continue;
            case LeaveOutcome::PassesToMaster:
                o->second.record.stateAuthority = master_;
                // Its values now come over the master's link, numbered afresh.
                o->second.fieldNumbers.assign(o->second.fieldNumbers.size(), 0);
                break;
            case LeaveOutcome::Stays:
                break;
        }
        ++o;
    }
    CountObjectsByAuthority();
    TellPlayers(MessageType::PlayerLeft, left);
}

// Reads the place from the stored motion field, in which the position is encoded first, so the
// rest need not be decoded. A raw 1280 on the 1/128 grid gives 10.0 units. An object without a
// motion field, or with one that does not decode, counts as being where it spawned.
Vec3 Relay::PositionOf(const Object& o) const {
    if (o.motionField >= 0 && static_cast<std::size_t>(o.motionField) < o.record.values.size()) {
        ReadStream in(o.record.values[static_cast<std::size_t>(o.motionField)].bytes);
        Vec3 p(0.0f);
        if (SerializeQuantizedVec3(in, p, kPositionScale, kPositionLimit)) return p;
    }
    return o.record.position;
}

// Enters an object in the lookup tables. They may keep its address because objects in a map do not
// move. The slot freed last is used first: with 0 to 4 taken and 2 freed, the next object gets 2
// and the table does not grow.
void Relay::TakeSlot(Object& o) {
    byId_[o.record.id] = &o;
    idsByKind_[o.kind].insert(o.record.id);
    if (freeSlots_.empty()) {
        o.slot = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back(&o);
        return;
    }
    o.slot = freeSlots_.back();
    freeSlots_.pop_back();
    slots_[o.slot] = &o;
}

void Relay::FreeSlot(const Object& o) {
    byId_.erase(o.record.id);
    if (auto kind = idsByKind_.find(o.kind); kind != idsByKind_.end()) {
        kind->second.erase(o.record.id);
        if (kind->second.empty()) idsByKind_.erase(kind);
    }
    // Frees the slot only if it really points to this object, so that one that was never entered,
    // or was already freed, cannot take away another's place.
    if (o.slot >= slots_.size() || slots_[o.slot] != &o) return;
    // The place is blanked rather than erased, as erasing would shift the slots of all later
    // objects.
    slots_[o.slot] = nullptr;
    freeSlots_.push_back(o.slot);
}

void Relay::ClearObjects() {
    // The links' records of these objects go too: a key must not outlive its object.
    for (auto& [id, o] : objects_)
        for (auto& [h, c] : clients_) c->state.Forget(id);
    // These tables point into objects_ or count it, so they are emptied together. highestSerial_
    // is kept on purpose out of this: late messages about these objects are then still recognised
    // as a race and not as invented ids.
    objects_.clear();
    slots_.clear();
    freeSlots_.clear();
    byId_.clear();
    idsByKind_.clear();
    objectsBy_.clear();
    liveByKind_.clear();
    pending_.clear();
}

// Says how much an object matters to one peer when its state competes for room. A ship beside the
// viewer weighs 4, at one relevance radius 4 / (1 + 1) = 2, and at three radii 4 / (1 + 9) = 0.4.
// The weight never reaches zero, so distant objects still get a turn. Without an eye or a radius
// only the kind counts.
float Relay::WeightFor(const Object& o, const std::optional<Vec3>& eye) const {
    // Other players' ships are what a player watches and aims at; a shot that carries state
    // (a homing missile) turns and closes fast, and is what hurts.
    const float kind = o.viewpoint ? 4.0f : o.reach == Reach::Shot ? 2.5f : 1.0f;
    if (!eye || config_.relevanceRadius <= 0.0f) return kind;
    const float d = Distance(o.position, *eye) / config_.relevanceRadius;
    return kind / (1.0f + d * d);
}

// Finds where a peer looks from: the first object it created that takes its input and counts as a
// viewpoint. The id is remembered in the client, so the search runs again only when that object is
// gone or has changed hands. Empty when the peer has no such object.
std::optional<Vec3> Relay::EyeOf(Client& c) {
    auto it = objects_.find(c.eye);
    if (it == objects_.end() || it->second.record.inputAuthority != c.player) {
        // Its objects sit together in id order: only its own range is searched.
        c.eye = NetworkId{};
        it = objects_.end();
        for (auto o = objects_.lower_bound(NetworkId{c.player, 0});
             o != objects_.end() && o->first.creator == c.player; ++o) {
            if (o->second.record.inputAuthority != c.player || !o->second.viewpoint) continue;
            c.eye = o->first;
            it = o;
            break;
        }
    }
    if (it == objects_.end()) return std::nullopt;
    return it->second.position;
}

// Writes the outgoing datagrams of one step, carrying both queued messages and changed state. Its
// tick also drives the silence test in OnResume, so it has to be called steadily.
void Relay::Send(double now) {
    if (closed_) return;
    ++tick_;
    // Welcomed links take turns, shifted by their handle. With 3 steps between sends, peers 1, 2
    // and 3 fall on three different steps, which spreads the load. The max prevents a division by
    // zero.
    const auto every = static_cast<std::uint32_t>(std::max(1, config_.sendEverySteps));
    const WireCost wire = transport_->wireCost();
    SweepReach(now);
    for (auto& [h, c] : clients_) {
        Client& client = *c;
        // A peer still being welcomed or refused hears at once.
        if (client.welcomed && !client.closing && (tick_ + h) % every != 0) continue;
        const double rate = config_.linkBytesPerSecond;
        // A link's first send has no earlier one to measure from, so the interval is 0 and the
        // budget starts full.
        const double interval = std::max(0.0, client.linkAt < 0.0 ? 0.0 : now - client.linkAt);
        if (rate > 0) {
            // A quarter second's worth in hand at most: a quiet spell does not buy a burst;
            // a debt (messages beyond the budget) is forgiven after half a second. The
            // transport's own packets take their share first.
            const double most = rate * 0.25;
            const double refill = std::max(0.0, rate - wire.controlBytesPerSecond);
            // At 40000 bytes per second the budget starts at 10000, which is also its ceiling, and
            // it can go no lower than -20000.
            if (client.linkAt < 0.0) client.linkTokens = most;
            client.linkTokens =
                std::clamp(client.linkTokens + interval * refill, -rate * 0.5, most);
        }
        client.linkAt = now;
        auto datagram = client.connection.WritePacket(now, [&](WriteStream& w, std::uint16_t seq) {
            // A peer still in its handshake gets messages only; no state is written for it.
            if (!client.welcomed) return;
            std::size_t budgetBits = SIZE_MAX;
            if (rate > 0) {
                // What the messages ahead of the state in this datagram took.
                const double used = static_cast<double>(kMaxDatagramBytes * 8 -
                                                        std::min<std::size_t>(kMaxDatagramBytes * 8,
                                                                              w.bitsLeft())) /
                                    8.0;
                // Some state goes out even while the link is in debt. At 2000 bytes per second and
                // 0.05 s since the last send, that is 100 bytes or 800 bits.
                const double floor = config_.minStateBytesPerSecond * interval;
                budgetBits = static_cast<std::size_t>(
                    std::max(client.linkTokens - used - wire.datagramBytes, floor) * 8.0);
            }
            const std::optional<Vec3> eye = EyeOf(client);
            client.state.Write(
                w, seq, tick_,
                [&](NetworkId id, std::uint32_t key) -> std::optional<ReplicaState> {
                    // The slot is the quick way to the object. Slots are used again, so the id has
                    // to match; if it does not, the map is asked instead.
                    const Object* o = key < slots_.size() ? slots_[key] : nullptr;
                    if (!o || o->record.id != id) {
                        auto it = objects_.find(id);
                        o = it == objects_.end() ? nullptr : &it->second;
                    }
                    // Empty for an object that is gone and for one the peer runs itself, as its
                    // own state must not come back to it.
                    if (!o || o->record.stateAuthority == client.player) return std::nullopt;
                    return ReplicaState{&o->record.layout, &o->record.values, &o->versions,
                                        WeightFor(*o, eye)};
                },
                now, StateResendAfter(client.connection.rtt()), budgetBits);
        });
        // The whole datagram is charged after the fact, messages included. Messages are not held
        // back by the budget, which is how it can fall below zero.
        if (rate > 0)
            client.linkTokens -= static_cast<double>(datagram.size()) + wire.datagramBytes;
        client.bytesSent += datagram.size();
        ++client.datagramsSent;
        stats_.bytesSent += datagram.size();
        ++stats_.datagramsSent;
        transport_->Send(h, datagram);
    }
    transport_->Flush();
}

// Starts an orderly end: the peers are told, and the session keeps running so that the message can
// arrive. Receive finishes the job within about a second, so it has to be called on. Meanwhile
// newcomers are refused, and a second call changes nothing.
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

// Cuts every link and forgets everything at once. The flush follows the disconnects so that what
// they queued can still go out. After closed_ is set, Receive, Send and further closing calls
// return at once.
void Relay::CloseNow() {
    if (closed_) return;
    for (auto& [h, c] : clients_) transport_->Disconnect(h);
    transport_->Flush();
    clients_.clear();
    joinOrder_.clear();
    resume_.Clear();
    pilots_.clear();
    ClearObjects();
    closed_ = true;
    log_.Console("[Relay] Session closed" +
                 (closeReason_.empty() ? std::string() : ": " + closeReason_));
}

}  // namespace orv::net
