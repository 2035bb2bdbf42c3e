// A listen battle outlives its host: the relay keeps one player standing by as heir, tells
// every other player where the heir listens (with a key of its own to show there), and when
// the host goes it sends them all there. The heir's relay, seeded from what its session holds,
// takes every player back through the resume path.
#include <arpa/inet.h>

#include <algorithm>
#include <cmath>

#include "net/NetworkTransform.hpp"
#include "net/RelayClient.hpp"

namespace orv::net {

std::optional<std::uint32_t> Ipv4Number(std::string_view text) {
    const auto dotted = ParseIpv4(text);
    if (!dotted) return std::nullopt;
    in_addr a{};
    if (inet_pton(AF_INET, dotted->c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

bool OnLocalNetwork(std::uint32_t ip) {
    const auto in = [ip](std::uint32_t net, int bits) {
        return (ip >> (32 - bits)) == (net >> (32 - bits));
    };
    return in(0x7F000000u, 8) ||   // loopback
           in(0x0A000000u, 8) ||   // 10/8
           in(0xAC100000u, 12) ||  // 172.16/12
           in(0xC0A80000u, 16) ||  // 192.168/16
           in(0xA9FE0000u, 16);    // link-local
}

std::string Ipv4Text(std::uint32_t ip) {
    return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
           std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

namespace {
constexpr double kHeirAfterSeconds = 0.5;
/// An heir that has not said where it listens by then is passed over.
constexpr double kStandbySeconds = 5.0;
/// A transport without addresses (the in-process hub) has every peer on this machine.
std::uint32_t AddressOf(const std::string& address) {
    if (address.empty()) return 0x7F000001u;
    // Text that is not an IPv4 address becomes 0, which MayServeOthers and OfferHeir both treat as
    // unreachable.
    return Ipv4Number(address).value_or(0);
}
}  // namespace

// UpdateHeir uses this test both to choose an heir and to keep the present one, so an heir that
// starts closing or is being kicked is dropped by the same rule that would have refused it.
bool Relay::MayServeOthers(const Client& c) const {
    if (!c.welcomed || c.closing || c.kick || c.player == hostPlayer_) return false;
    // A moment in first: the hosting game's own player makes itself known by then.
    if (c.player != heir_ && now_ - c.joinedAt < kHeirAfterSeconds) return false;
    const std::uint32_t ip = AddressOf(c.address);
    return ip != 0 && OnLocalNetwork(ip);
}

// Keeps at most one heir. A call returns early while the present heir is fit and not overdue;
// otherwise it clears the heir and asks the first fit player that LivePlayers lists. An heir asked
// at 20.0 that has not answered counts as silent once the time is past 25.0.
void Relay::UpdateHeir() {
    if (!config_.handOver || closing_ || closed_) return;
    if (heir_.IsValid()) {
        const Client* c = FindClient(heir_);
        const bool silent = !heirReady_ && now_ - heirAskedAt_ > kStandbySeconds;
        if (c && MayServeOthers(*c) && !silent) return;  // standing by, or asked and answering
        if (c && silent) {
            // Without this entry the loop below could pick the same silent player again.
            cannotStandBy_.insert(heir_);
            log_.Console("[Relay] Player " + std::to_string(heir_.value) +
                         " did not stand by in time; asking another");
        }
        // Readiness and port go with the heir, so that OfferHeir and HandOver cannot pair a new
        // heir with the old one's answer.
        heir_ = kNoPlayer;
        heirReady_ = false;
        heirPort_ = 0;
    }
    for (PlayerId p : LivePlayers()) {
        Client* c = FindClient(p);
        if (!c || !MayServeOthers(*c) || cannotStandBy_.contains(p)) continue;
        heir_ = p;
        heirAskedAt_ = now_;
        // The Heir message has three forms: this one names its receiver with port 0 and asks it to
        // stand by, OfferHeir's names the heir with address and port, and one without a player
        // withdraws the offer.
        Message ask;
        ask.type = MessageType::Heir;
        ask.player = p;
        ask.port = 0;
        SendTo(*c, std::move(ask));
        log_.Console("[Relay] Asked player " + std::to_string(p.value) +
                     " to stand by to take the battle over");
        return;
    }
    // Nobody can take it over: whoever was told of an heir forgets it.
    for (auto& [h, c] : clients_) {
        if (!c->welcomed || c->closing || !c->toldHeir) continue;
        // Clearing the flag makes the withdrawal go out once, not on each later call.
        c->toldHeir = false;
        Message none;
        none.type = MessageType::Heir;
        SendTo(*c, std::move(none));
    }
}

// Accepts one answer, from the player now asked and with a real port; anything else counts as a
// strike. The answer supplies only the port, as the address comes from the relay's own record of
// the link.
void Relay::OnStandby(Client& c, std::uint16_t port) {
    if (!config_.handOver || c.player != heir_ || heirReady_ || port == 0) {
        Strike(c, stats_.malformed, "a standby it was not asked for");
        return;
    }
    heirReady_ = true;
    heirPort_ = port;
    heirIp_ = AddressOf(c.address);
    log_.Console("[Relay] Player " + std::to_string(c.player.value) + " stands by on " +
                 Ipv4Text(heirIp_) + ":" + std::to_string(port) +
                 " to take the battle over if the host goes");
    // The heir is in this list too. It gets a key for its own relay like the others, and so is
    // sent HandOver, not Closing, when the host goes.
    for (PlayerId p : LivePlayers())
        if (Client* other = FindClient(p)) OfferHeir(*other);
}

void Relay::OfferHeir(Client& c) {
    Client* heir = FindClient(heir_);
    if (!heirReady_ || !heir || !c.welcomed || c.closing) return;
    Message tell;
    tell.type = MessageType::Heir;
    const std::uint32_t ip = AddressOf(c.address);
    if (c.player == hostPlayer_) return;
    if (ip == 0 || !OnLocalNetwork(ip)) {
        // Across the internet the heir sits behind a router the player cannot pass.
        c.toldHeir = false;
        SendTo(c, std::move(tell));
        return;
    }
    // The secret is split here: the player gets the token itself, the heir only its hash. The
    // heir's relay can then check the key in Redeem but cannot show it in the player's place.
    ResumeTable::NewToken(tell.token);
    Message key;
    key.type = MessageType::HeirKey;
    key.player = c.player;
    key.text = c.name;
    key.token = ResumeTable::Hash(tell.token);
    // Carries the numbering along: TakeOver raises nextPlayer_ to at least the seed's lastPlayer.
    key.lastPlayer = nextPlayer_;
    // The heir is sent the hash before the player is sent the token that goes with it.
    SendTo(*heir, std::move(key));
    tell.player = heir_;
    tell.ipv4 = heirIp_;
    tell.port = heirPort_;
    c.toldHeir = true;
    SendTo(c, std::move(tell));
}

// Ends this relay's service in one of two ways: with a ready heir it sends the players on and sets
// a one-second closing deadline, without one it closes with a reason. A second call does nothing,
// since closing_ or closed_ is then set.
void Relay::HandOver(double now) {
    if (closed_ || closing_) return;
    now_ = now;
    // The host is removed before the heir is looked up and the players are counted, so a host that
    // was alone gets the plain closing reason.
    if (Client* host = hostPlayer_.IsValid() ? FindClient(hostPlayer_) : nullptr) {
        const PeerHandle peer = host->peer;
        transport_->Disconnect(peer);
        Remove(peer, "left");
    }
    Client* heir = heirReady_ ? FindClient(heir_) : nullptr;
    if (!config_.handOver || !heir) {
        Close(LivePlayers().empty()
                  ? "The host left the session"
                  : "The host left the session; no other player could take the battle over",
              now);
        return;
    }
    closing_ = true;
    closeReason_ = "The host handed the battle to player " + std::to_string(heir_.value);
    closeDeadline_ = now + 1.0;
    for (auto& [h, c] : clients_) {
        if (!c->welcomed || c->closing) continue;
        Message m;
        // HandOver carries no address or key, because OfferHeir has already sent both; toldHeir
        // records who holds them.
        if (c->toldHeir) {
            m.type = MessageType::HandOver;
        } else {
            m.type = MessageType::Closing;
            m.text =
                "The host left the session; the battle cannot move to another player across "
                "the internet";
        }
        SendTo(*c, std::move(m));
    }
    log_.Console("[Relay] " + closeReason_ + " on " + Ipv4Text(heirIp_) + ":" +
                 std::to_string(heirPort_));
}

std::size_t Relay::waitingHandshakes() const {
    return static_cast<std::size_t>(std::count_if(
        clients_.begin(), clients_.end(), [](const auto& c) { return c.second->waitingHello; }));
}

// An object is an orphan when it has no state authority, or when its authority is a held player
// who is not also its input authority. If player 3 drops, an object it ran for player 5 moves to
// the master, but its own ship waits for its return.
void Relay::GiveOrphansTo(PlayerId master) {
    bool moved = false;
    for (auto& [id, o] : objects_) {
        const PlayerId owner = o.record.stateAuthority;
        const bool orphan =
            !owner.IsValid() || (resume_.IsHeld(owner) && o.record.inputAuthority != owner);
        if (!orphan || owner == master) continue;
        o.record.stateAuthority = master;
        o.fieldNumbers.assign(o.fieldNumbers.size(), 0);
        moved = true;
    }
    if (moved) CountObjectsByAuthority();
}

// Rebuilds the relay's state from the seed, and works once, as it clears standby_. Objects come
// first, then the expected players, and last the handshakes: a returning player must already be in
// resume_, or Redeem would answer Unknown.
void Relay::TakeOver(const RelaySeed& seed, double now) {
    if (!standby_) return;
    standby_ = false;
    now_ = now;
    std::set<PlayerId> players;
    for (const RelaySeed::Player& p : seed.players) players.insert(p.player);
    for (const SpawnMessage& s : seed.objects) {
        // A player who is not coming (the old host) takes its own objects with it.
        if (s.inputAuthority.IsValid() && !players.contains(s.inputAuthority)) continue;
        // An id already present keeps its first record, and a template the rules do not know is
        // left out; scene objects need no template.
        if (objects_.contains(s.id) || (!s.sceneObject && !rules().Knows(s.templateName))) continue;
        Object& o = objects_[s.id];
        o.record = s;
        // An object whose authority is not coming back stays in the battle without an owner, which
        // GiveOrphansTo counts as an orphan.
        if (!players.contains(o.record.stateAuthority)) o.record.stateAuthority = kNoPlayer;
        o.kind = s.sceneObject ? std::string() : rules().KindOf(s.templateName);
        ListObject(o, now);
        if (!s.sceneObject) {
            ++liveByKind_[{s.id.creator, o.kind}];
            // Keeps the top serial seen for each creator, whatever the order: serials 4, 9 and 7
            // leave 9.
            std::uint32_t& highest = highestSerial_[s.id.creator];
            highest = std::max(highest, s.id.serial);
        }
    }
    CountObjectsByAuthority();
    std::uint16_t last = seed.lastPlayer;
    for (const RelaySeed::Player& p : seed.players) {
        joinOrder_.push_back(p.player);
        resume_.Expect(p.player, p.keyHash, now, config_.resumeWindowSeconds);
        // The highest number wins: with lastPlayer 6 and players 2 and 5 in the seed, last stays
        // 6.
        last = std::max(last, p.player.value);
    }
    nextPlayer_ = std::max(nextPlayer_, last);
    master_ = kNoPlayer;
    log_.Console("[Relay] Took the battle over: " + std::to_string(objects_.size()) + " objects, " +
                 std::to_string(joinOrder_.size()) + " players to take back within " +
                 std::to_string(std::lround(config_.resumeWindowSeconds)) + " s");
    // The handshakes that came while standing by are answered now.
    std::vector<PeerHandle> waiting;
    for (auto& [h, c] : clients_)
        if (c->waitingHello) waiting.push_back(h);
    for (PeerHandle h : waiting) {
        auto it = clients_.find(h);
        if (it == clients_.end()) continue;
        Client& c = *it->second;
        // Copied before the reset, which destroys the stored message.
        const Message hello = *c.waitingHello;
        c.waitingHello.reset();
        OnHello(c, hello, now);
    }
}

}  // namespace orv::net
