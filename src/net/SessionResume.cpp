// The return after a dropped link: the session keeps its scene, asks the relay again with
// backoff, and once taken back reconciles what it holds with the relay's catch-up.
#include <algorithm>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv {

using namespace net;

namespace {
constexpr double kFirstBackoff = 0.5;
constexpr double kMaxBackoff = 4.0;
/// An attempt that has not been welcomed back by then is given up and made again.
constexpr double kAttemptSeconds = 2.0;
}  // namespace

double Session::resumeWaited() const {
    return IsResuming() ? std::max(0.0, Now() - lostAt_) : 0.0;
}

void Session::SendHello() {
    Message hello;
    hello.type = MessageType::Hello;
    hello.version = kProtocolVersion;
    hello.text = pilotName_;
    if (IsResuming()) {
        hello.resume = true;
        hello.player = local_;
        hello.token = token_;
    }
    SendToRelay(std::move(hello));
}

void Session::StartResume(const std::string& address, std::uint16_t port, PlayerId player,
                          const ResumeToken& token, double holdSeconds) {
    if (state_ != ConnectionState::Idle || !player.IsValid()) return;
    address_ = address;
    port_ = port;
    local_ = player;
    token_ = token;
    hasToken_ = true;
    holdSeconds_ = holdSeconds;
    adopt_ = true;
    runtime_.log().Console("[Session] Asking " + address + ":" + std::to_string(port) +
                           " to take player " + std::to_string(player.value) + " back");
    state_ = ConnectionState::Resuming;
    lostAt_ = Now();
    attemptAt_ = lostAt_;
    backoff_ = kFirstBackoff;
}

void Session::BeginResume(double now) {
    runtime_.log().Warning("[Session] Lost the connection to the session host; reconnecting");
    // The host may be gone for good: the heir it named is the other place to ask.
    if (heir_.player.IsValid()) {
        if (heir_.player == local_) {
            takeOverOnFail_ = true;
            triedHost_ = false;
        } else {
            hasFallback_ = true;
            fallback_ = heir_;
        }
    }
    LeaveLink(now);
}

void Session::LeaveLink(double now) {
    state_ = ConnectionState::Resuming;
    // The old link goes without a goodbye: the relay must keep holding this peer's ship.
    transport_.reset();
    connection_.reset();
    transportConnected_ = false;
    meter_.Reset();  // the next link numbers its datagrams afresh
    lostAt_ = now;
    attemptAt_ = now;  // the first attempt at once
    backoff_ = kFirstBackoff;
    connectionLost.Invoke();
}

void Session::ResumeStep(double now) {
    if (now - lostAt_ > holdSeconds_ + kAttemptSeconds) {
        Close("Lost the connection to the session host: no way back within " +
                  std::to_string(std::lround(holdSeconds_)) + " s",
              false);
        return;
    }
    if (syncing_) return;
    if (HeirShouldTakeOver()) TakeOverFromLoss(now);
    if (transport_ && now - attemptAt_ >= kAttemptSeconds) {
        // Unanswered: let it go and try again a little later.
        transport_.reset();
        connection_.reset();
        transportConnected_ = false;
        attemptAt_ = now + backoff_;
        backoff_ = std::min(kMaxBackoff, backoff_ * 2.0);
        NextResumeTarget(now);
        return;
    }
    if (transport_ || now < attemptAt_) return;
    std::string error;
    transport_ = network_->Connect(address_, port_, error);
    attemptAt_ = now;
    if (!transport_) {
        attemptAt_ = now + backoff_;
        backoff_ = std::min(kMaxBackoff, backoff_ * 2.0);
        NextResumeTarget(now);
    }
}

void Session::OnResumeSpawn(SpawnMessage& s) {
    synced_.insert(s.id);
    auto it = replicas_.find(s.id);
    if (it == replicas_.end()) {
        // Another's, or another's that passed to this peer while nobody ran it.
        if (s.stateAuthority != local_ || s.id.creator != local_) {
            OnRemoteSpawn(s);
            return;
        }
        if (!adopt_) {
            // Ours, gone here while the link was down (a lost despawn or release): it goes
            // there too, unless that message is already waiting to leave.
            const NetworkId id = s.id;
            const bool queued = std::any_of(outgoing_.begin(), outgoing_.end(),
                                            [id](const Outgoing& o) { return o.id == id; });
            if (!queued) {
                Message m;
                m.type = MessageType::Despawn;
                m.id = id;
                outgoing_.push_back({Outgoing::Kind::Message, id, std::move(m)});
            }
            return;
        }
        // Restarted: what the relay holds of ours is rebuilt here, as ours.
        if (s.sceneObject || !runtime_.templates().Has(s.templateName)) return;
        GameObject* object = runtime_.scene().Instantiate(s.templateName, s.position, s.rotation);
        if (!object) return;
        NetworkObject* o = object->GetComponent<NetworkObject>();
        if (!o) {
            runtime_.scene().Destroy(*object);
            return;
        }
        o->Collect();
        if (!(o->layout_ == s.layout)) {
            runtime_.scene().Destroy(*object);
            return;
        }
        Replica& r = replicas_[s.id];
        r.record = std::move(s);
        r.versions.assign(r.record.values.size(), 1);
        r.announced = true;
        nextSerial_ = std::max(nextSerial_, r.record.id.serial);
        objectListsDirty_ = true;
        // Attached as received (values applied), then owned from here on.
        Attach(*o, r, true);
        return;
    }
    Replica& r = it->second;
    r.fieldNumbers.clear();  // the new link numbers its datagrams afresh
    if (s.stateAuthority == local_) {
        if (r.record.stateAuthority != local_) {
            // Passed to this peer (the first one back runs what nobody ran): sent from here
            // on, every field once, as FinishResume tracks it.
            r.record.stateAuthority = local_;
            if (NetworkObject* o = r.local.Get()) o->stateAuthority_ = local_;
            r.versions.assign(r.record.values.size(), 1);
            objectListsDirty_ = true;
        }
        return;  // ours: this peer's values stand
    }
    const bool wasOurs = r.record.stateAuthority == local_;
    r.record.stateAuthority = s.stateAuthority;
    r.record.inputAuthority = s.inputAuthority;
    r.record.values = s.values;
    if (NetworkObject* o = r.local.Get()) {
        o->stateAuthority_ = s.stateAuthority;
        o->inputAuthority_ = s.inputAuthority;
    }
    if (wasOurs) {
        stateSender_.Forget(s.id);
        objectListsDirty_ = true;
    }
    ApplyValues(r, r.record.values);
}

void Session::FinishResume(PlayerId master) {
    syncing_ = false;
    adopt_ = false;
    hasFallback_ = false;
    takeOverOnFail_ = false;
    master_ = master;
    // Objects the relay no longer has: others' went while the link was down; ours it never
    // heard of (a spawn lost with the old link) are announced again.
    std::vector<NetworkId> gone;
    stateSender_ = StateSender{};
    for (auto& [id, r] : replicas_) {
        if (synced_.contains(id)) {
            if (r.record.stateAuthority == local_)
                stateSender_.Track(id, std::nullopt,
                                   std::vector<std::uint32_t>(r.versions.size(), 0));
            continue;
        }
        if (r.record.stateAuthority != local_) {
            gone.push_back(id);
        } else if (r.local.Get() && r.announced) {
            const NetworkId own = id;
            if (std::none_of(outgoing_.begin(), outgoing_.end(), [own](const Outgoing& o) {
                    return o.kind == Outgoing::Kind::Spawn && o.id == own;
                }))
                outgoing_.push_back({Outgoing::Kind::Spawn, id, {}});
        }
    }
    for (NetworkId id : gone) OnRemoteDespawn(id);
    synced_.clear();
    objectListsDirty_ = true;
    newestTickNumber_ = 0;
    held_.clear();
    state_ = ConnectionState::Connected;
    runtime_.log().Console("[Session] Back in session \"" + sessionName_ + "\" as player " +
                           std::to_string(local_.value) + " after " +
                           std::to_string(std::lround(Now() - lostAt_)) + " s");
    // Players who left or came while this peer was away.
    const std::vector<PlayerId> before = players_;
    for (PlayerId p : before)
        if (p != local_ &&
            std::find(syncPlayers_.begin(), syncPlayers_.end(), p) == syncPlayers_.end())
            OnPlayerLeft(p, master_);
    if (std::find(players_.begin(), players_.end(), local_) == players_.end())
        players_.push_back(local_);  // a restarted peer: its own arrival is not news
    for (PlayerId p : syncPlayers_)
        if (std::find(players_.begin(), players_.end(), p) == players_.end()) OnPlayerJoined(p);
    syncPlayers_.clear();
    OnPlayerResumed(local_);
}

}  // namespace orv
