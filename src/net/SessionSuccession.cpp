// The peer's side of a listen battle that outlives its host: it learns who the heir is and
// where it listens (or, as the heir, stands by), and when the host goes, told or not, it
// moves there through the resume path with the key the old relay gave it.
#include <algorithm>

#include "engine/Runtime.hpp"
#include "net/HostedRelay.hpp"
#include "net/NetworkObject.hpp"
#include "net/RelayAccess.hpp"
#include "net/Session.hpp"

namespace orv {

using namespace net;

void Session::OnHeir(const Message& m) {
    if (!IsConnected() || hosting_) {
        ++stats_.badMessages;
        return;
    }
    if (m.player == local_ && m.port == 0) {
        StandBy();
        return;
    }
    HostedRelay* hosted = runtime_.Service<HostedRelay>();
    if (m.player != local_) {
        heirKeys_.clear();
        if (hosted) hosted->DropStandby();
    }
    if (!m.player.IsValid() || m.port == 0) {
        if (heir_.player.IsValid())
            runtime_.log().Console(
                "[Session] Nobody can take the battle over for this peer if the host goes");
        heir_ = {};
        return;
    }
    Target heir;
    heir.player = m.player;
    heir.port = m.port;
    heir.key = m.token;
    if (m.player == local_) {
        heir.address = "127.0.0.1";
    } else if ((m.ipv4 >> 24) == 127) {
        // The relay sees the heir on its own machine: reached where the host is reached.
        heir.address = address_;
    } else {
        heir.address = Ipv4Text(m.ipv4);
    }
    const bool news =
        heir.player != heir_.player || heir.address != heir_.address || heir.port != heir_.port;
    heir_ = std::move(heir);
    if (news)
        runtime_.log().Console("[Session] If the host goes, player " +
                               std::to_string(heir_.player.value) + " takes the battle over (" +
                               heir_.address + ":" + std::to_string(heir_.port) + ")");
}

void Session::StandBy() {
    HostedRelay& hosted = HostedRelay::For(runtime_);
    if (!hosted.standingBy()) {
        RelayConfig config;
        config.name = sessionName_.empty() ? "Orvane" : sessionName_;
        config.maxPlayers = std::max(1, static_cast<int>(maxPlayers_));
        config.resumeWindowSeconds = holdSeconds_;
        config.handOver = true;
        config.standby = true;
        config.spawnRules = HostSpawnRules(runtime_);
        config.reach = HostReach(runtime_);
        if (!password_.empty()) {
            auto access = std::make_shared<RelayAccess>();
            if (access->SetPassword(password_)) config.access = std::move(access);
        }
        std::string error;
        if (!hosted.Open(*network_, 0, std::move(config), error)) {
            runtime_.log().Warning("[Session] Cannot stand by to take the battle over: " + error);
            return;
        }
    }
    runtime_.log().Console("[Session] Standing by on port " + std::to_string(hosted.port()) +
                           " to take the battle over if the host goes");
    Message ready;
    ready.type = MessageType::Standby;
    ready.port = hosted.port();
    SendToRelay(std::move(ready));
}

void Session::OnHeirKey(const Message& m) {
    HostedRelay* hosted = runtime_.Service<HostedRelay>();
    if (!IsConnected() || !hosted || !hosted->standingBy() || hosting_) {
        ++stats_.badMessages;
        return;
    }
    RelaySeed::Player& p = heirKeys_[m.player];
    p.player = m.player;
    p.keyHash = m.token;
    heirLastPlayer_ = std::max(heirLastPlayer_, m.lastPlayer);
}

void Session::OnHandOver() {
    if (!IsConnected() || hosting_) {
        ++stats_.badMessages;
        return;
    }
    if (!heir_.player.IsValid()) {
        Close("The host left the session", false);
        return;
    }
    const Target to = heir_;
    if (to.player == local_ && !TakeOverHere()) {
        Close("The host left the session, and this game could not take the battle over", false);
        return;
    }
    MoveTo(to, "The host handed the battle to player " + std::to_string(to.player.value));
}

bool Session::TakeOverHere() {
    HostedRelay* hosted = runtime_.Service<HostedRelay>();
    Relay* standby = hosted ? hosted->standingBy() : nullptr;
    if (!standby) return false;
    RelaySeed seed;
    for (const auto& [id, r] : replicas_)
        if (r.local.Get()) seed.objects.push_back(r.record);
    for (PlayerId p : players_)
        if (auto k = heirKeys_.find(p); k != heirKeys_.end()) seed.players.push_back(k->second);
    if (std::none_of(seed.players.begin(), seed.players.end(),
                     [this](const RelaySeed::Player& p) { return p.player == local_; })) {
        if (auto k = heirKeys_.find(local_); k != heirKeys_.end())
            seed.players.insert(seed.players.begin(), k->second);
    }
    seed.lastPlayer = heirLastPlayer_;
    standby->TakeOver(seed, Now());
    hosting_ = true;
    runtime_.log().Console("[Session] Took the battle over: hosting it on port " +
                           std::to_string(hosted->port()));
    return true;
}

void Session::MoveTo(const Target& to, const std::string& why) {
    runtime_.log().Warning("[Session] " + why + " at " + to.address + ":" +
                           std::to_string(to.port) + "; moving there");
    hasFallback_ = false;
    takeOverOnFail_ = false;
    heir_ = {};
    heirKeys_.clear();
    address_ = to.address;
    port_ = to.port;
    token_ = to.key;
    hasToken_ = true;
    LeaveLink(Now());
}

bool Session::HeirShouldTakeOver() const {
    if (!takeOverOnFail_ || !triedHost_) return false;
    // The host did not answer its heir, and others came looking for the battle here (or there
    // is nobody else): it is gone, not just this game's link. A heir whose own link dropped
    // hears from nobody and keeps asking the host, so a battle never runs in two places.
    HostedRelay* hosted = runtime_.Service<HostedRelay>();
    Relay* standby = hosted ? hosted->standingBy() : nullptr;
    return standby && (standby->waitingHandshakes() > 0 || heirKeys_.size() <= 1);
}

void Session::TakeOverFromLoss(double now) {
    takeOverOnFail_ = false;
    const Target self = heir_;
    if (!TakeOverHere()) return;
    runtime_.log().Warning("[Session] The session host is gone; this game takes the battle over");
    transport_.reset();
    connection_.reset();
    transportConnected_ = false;
    address_ = self.address;
    port_ = self.port;
    token_ = self.key;
    heir_ = {};
    attemptAt_ = now;
}

void Session::NextResumeTarget(double now) {
    if (takeOverOnFail_) {
        triedHost_ = true;  // the heir keeps asking the host until it should take over
        return;
    }
    if (!hasFallback_) return;
    // Back and forth between the host and its heir: whichever runs the battle answers.
    Target current;
    current.address = address_;
    current.port = port_;
    current.key = token_;
    address_ = fallback_.address;
    port_ = fallback_.port;
    token_ = fallback_.key;
    fallback_ = std::move(current);
    attemptAt_ = now;
}

}  // namespace orv
