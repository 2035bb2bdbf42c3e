#include "net/Session.hpp"

#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"

namespace orv {

using namespace net;

std::shared_ptr<const net::SpawnRuleBook> HostSpawnRules(Runtime& runtime) {
    // The game's rules when it declared some; else every template it has, under the generic rule.
    auto book = std::make_shared<SpawnRuleBook>();
    if (SpawnRuleBook* declared = runtime.Service<SpawnRuleBook>()) *book = *declared;
    book->Resolve(runtime);
    return book;
}

Session::Session(Runtime& runtime, std::shared_ptr<Network> network)
    : runtime_(runtime), network_(std::move(network)) {
    runtime_.AddSystem(this);
    sceneLoadedListener_ = static_cast<int>(runtime_.sceneLoaded.AddListener([this](Scene&) {
        scenePlaced_.clear();
        if (IsConnected()) {
            CaptureScenePlaced();
            if (IsMaster()) AttachSceneObjects();
        }
    }));
}

Session::~Session() {
    runtime_.sceneLoaded.RemoveListener(
        static_cast<Event<Scene&>::ListenerId>(sceneLoadedListener_));
    runtime_.RemoveSystem(this);
    for (auto& [id, r] : replicas_)
        if (NetworkObject* o = r.local.Get()) o->session_ = nullptr;
    replicas_.clear();
}

double Session::Now() const {
    return runtime_.time().unscaledTime;
}

bool Session::StartHost(std::uint16_t port, RelayConfig config) {
    if (state_ != ConnectionState::Idle) return false;
    std::string error;
    // Slots well beyond the players: spoofed or half-open connects must not lock anyone out.
    auto listener = network_->Listen(port, config.maxPlayers * 2 + 16, error);
    if (!listener) {
        closeReason_ = "Cannot host on port " + std::to_string(port) + ": " + error;
        runtime_.log().Warning("[Session] " + closeReason_);
        return false;
    }
    if (!config.spawnRules) config.spawnRules = HostSpawnRules(runtime_);
    if (!config.reach) config.reach = HostReach(runtime_);
    relay_ = std::make_unique<Relay>(std::move(listener), std::move(config), runtime_.log());
    runtime_.log().Console("[Session] Hosting on port " + std::to_string(port));
    StartJoin("127.0.0.1", port);
    return true;
}

void Session::StartJoin(const std::string& address, std::uint16_t port) {
    if (state_ != ConnectionState::Idle) return;
    address_ = address;
    port_ = port;
    std::string error;
    transport_ = network_->Connect(address, port, error);
    if (!transport_) {
        state_ = ConnectionState::Connecting;
        Close("Cannot reach " + address + ":" + std::to_string(port) + ": " + error, false);
        return;
    }
    state_ = ConnectionState::Connecting;
    runtime_.log().Console("[Session] Joining " + address + ":" + std::to_string(port));
}

void Session::SetJoinIdentity(std::string pilotName, std::string password) {
    pilotName_ = std::move(pilotName);
    password_ = std::move(password);
}

void Session::Shutdown(const std::string& reason) {
    Close(reason, true);
}

void Session::Close(const std::string& reason, bool locally) {
    if (state_ == ConnectionState::Closed || state_ == ConnectionState::Idle) {
        if (state_ == ConnectionState::Idle) state_ = ConnectionState::Closed;
        if (relay_) relay_.reset();
        return;
    }
    state_ = ConnectionState::Closed;
    closeReason_ = reason;
    closedLocally_ = locally;
    // The session's objects go with it.
    for (auto& [id, r] : replicas_) {
        if (NetworkObject* o = r.local.Get()) {
            o->session_ = nullptr;
            runtime_.scene().Destroy(o->gameObject());
        }
    }
    replicas_.clear();
    objectListsDirty_ = true;
    held_.clear();
    outgoing_.clear();
    syncing_ = false;
    synced_.clear();
    players_.clear();
    if (transport_) {
        if (transportConnected_) transport_->Disconnect(0);
        transport_->Flush();
        transport_.reset();
    }
    connection_.reset();
    transportConnected_ = false;
    if (relay_) {
        relay_->Close("The host left the session", Now());
        closingRelay_ = std::move(relay_);
    }
    if (locally) {
        runtime_.log().Console("[Session] " + reason);
    } else {
        runtime_.log().Warning("[Session] " + reason);
    }
    closed.Invoke(reason);
}

SessionStats Session::stats() const {
    SessionStats s = stats_;
    s.rtt = connection_ ? connection_->rtt() : 0.0;
    return s;
}

net::LinkQuality Session::linkQuality() const {
    return meter_.Quality(Now(), connection_ ? connection_->rtt() : 0.0);
}

double Session::SessionTick() const {
    return static_cast<double>(runtime_.time().fixedStepCount) + tickOffset_;
}

// ---- Frame phases ---------------------------------------------------------------------------

void Session::FixedStepBegin(double dt) {
    const double now = Now();
    if (relay_) relay_->Receive(now);
    if (closingRelay_) {
        closingRelay_->Receive(now);
        if (closingRelay_->closed()) closingRelay_.reset();
    }
    Receive(now);
    if (IsResuming()) ResumeStep(now);
    if (IsConnected()) FollowAuthorities(dt);
}

void Session::FixedStepEnd(double dt) {
    const double now = Now();
    if (IsConnected()) {
        RefreshObjectLists();
        for (const Listed& e : ownObjects_)
            if (e.object->followsState_)
                for (NetworkBehaviour* b : e.object->behaviours_) b->BeforeStateSend(dt);
        CaptureOwnValues();
        Flush();
    }
    SendDatagram(now);
    if (relay_) relay_->Send(now);
    if (closingRelay_) closingRelay_->Send(now);
}

}  // namespace orv
