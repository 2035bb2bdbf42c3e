/*
 * Runs one peer's part in a battle, from joining or hosting to the close. A host opens the relay
 * and then joins it over loopback through the same StartJoin as a remote address. Each fixed step
 * receives at its start and sends at its end, and the hosted relay is driven from the same two
 * calls. Close is the common way out: it drops the objects, the link and the succession state,
 * then tells the listeners.
 */
#include "net/Session.hpp"

#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "net/HostedRelay.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"

namespace orv {

using namespace net;

std::shared_ptr<const net::SpawnRuleBook> HostSpawnRules(Runtime& runtime) {
    // The game's rules, resolved against every template it has; a template without a rule is
    // spawned by no peer.
    auto book = std::make_shared<SpawnRuleBook>();
    // The declared rules are copied, so Resolve works on the copy and leaves the game's own book
    // as it was.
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

// Undoes the constructor's two registrations, both of which refer to this session. Unlike Close,
// it leaves the objects in the scene and only clears their pointer to it.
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

// Fills in only the rules and reach the caller left unset, but always turns handOver on. A failed
// Open leaves the session Idle, so hosting can be tried again.
bool Session::StartHost(std::uint16_t port, RelayConfig config) {
    if (state_ != ConnectionState::Idle) return false;
    if (!config.spawnRules) config.spawnRules = HostSpawnRules(runtime_);
    if (!config.reach) config.reach = HostReach(runtime_);
    // A listen battle moves to another player's game when this one goes.
    config.handOver = true;
    std::string error;
    HostedRelay& hosted = HostedRelay::For(runtime_);
    if (!hosted.Open(*network_, port, std::move(config), error)) {
        closeReason_ = "Cannot host on port " + std::to_string(port) + ": " + error;
        runtime_.log().Warning("[Session] " + closeReason_);
        return false;
    }
    runtime_.log().Console("[Session] Hosting on port " + std::to_string(hosted.port()));
    hosting_ = true;
    // Joins on the port the relay reports, not the one asked for.
    StartJoin("127.0.0.1", hosted.port());
    return true;
}

// Joins a relay that is already serving in this game, without opening another; it needs an Idle
// session.
bool Session::JoinHosted() {
    HostedRelay* hosted = runtime_.Service<HostedRelay>();
    if (state_ != ConnectionState::Idle || !hosted || !hosted->serving()) return false;
    runtime_.log().Console("[Session] Back to the battle this game hosts, on port " +
                           std::to_string(hosted->port()));
    hosting_ = true;
    StartJoin("127.0.0.1", hosted->port());
    return true;
}

Relay* Session::relay() const {
    if (!hosting_) return nullptr;
    HostedRelay* hosted = runtime_.Service<HostedRelay>();
    return hosted ? hosted->serving() : nullptr;
}

bool Session::hostClosing() const {
    HostedRelay* hosted = runtime_.Service<HostedRelay>();
    return hosted && hosted->closing();
}

void Session::StartJoin(const std::string& address, std::uint16_t port) {
    if (state_ != ConnectionState::Idle) return;
    address_ = address;
    port_ = port;
    std::string error;
    transport_ = network_->Connect(address, port, error);
    if (!transport_) {
        // Close returns early on an Idle session, without keeping the reason or telling the
        // listeners, so the state moves to Connecting first.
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

// Takes effect once: later calls return at the top, and an Idle session is only marked Closed. The
// locally flag is kept and also decides whether the reason is logged as news or as a warning.
void Session::Close(const std::string& reason, bool locally) {
    if (state_ == ConnectionState::Closed || state_ == ConnectionState::Idle) {
        if (state_ == ConnectionState::Idle) state_ = ConnectionState::Closed;
        return;
    }
    state_ = ConnectionState::Closed;
    closeReason_ = reason;
    closedLocally_ = locally;
    // The session's objects go with it.
    for (auto& [id, r] : replicas_) {
        if (NetworkObject* o = r.local.Get()) {
            // The pointer is cleared before Destroy, so the object no longer refers to a session
            // that is letting it go.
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
        // Only a link that came up is disconnected. Flush must come before the reset, which gives
        // up the transport.
        if (transportConnected_) transport_->Disconnect(0);
        transport_->Flush();
        transport_.reset();
    }
    connection_.reset();
    transportConnected_ = false;
    heir_ = {};
    heirKeys_.clear();
    hasFallback_ = false;
    takeOverOnFail_ = false;
    // A battle this game stood by for is another's to take over now.
    if (HostedRelay* hosted = runtime_.Service<HostedRelay>()) hosted->DropStandby();
    if (locally) {
        runtime_.log().Console("[Session] " + reason);
    } else {
        runtime_.log().Warning("[Session] " + reason);
    }
    // Comes last, so listeners find the session already Closed and emptied.
    closed.Invoke(reason);
}

SessionStats Session::stats() const {
    SessionStats s = stats_;
    s.rtt = connection_ ? connection_->rtt() : 0.0;
    return s;
}

net::LinkQuality Session::linkQuality() const {
    net::LinkQuality q = meter_.Quality(Now(), connection_ ? connection_->rtt() : 0.0);
    // The connection gives loss as a fraction: 0.02 becomes 2 percent.
    if (connection_) q.outLossPercent = connection_->loss() * 100.0;
    return q;
}

double Session::SessionTick() const {
    return static_cast<double>(runtime_.time().fixedStepCount) + tickOffset_;
}

// ---- Frame phases ---------------------------------------------------------------------------

void Session::FixedStepBegin(double dt) {
    const double now = Now();
    HostedRelay* hosted = hosting_ ? runtime_.Service<HostedRelay>() : nullptr;
    if (hosted) hosted->ReceiveNow();
    Receive(now);
    if (IsResuming()) ResumeStep(now);
    if (IsConnected()) FollowAuthorities(dt);
}

void Session::FixedStepEnd(double dt) {
    const double now = Now();
    if (IsConnected()) {
        RefreshObjectLists();
        // Behaviours get BeforeStateSend before CaptureOwnValues runs, so what they change there
        // is part of this step's capture.
        for (const Listed& e : ownObjects_)
            if (e.object->followsState_)
                for (NetworkBehaviour* b : e.object->behaviours_) b->BeforeStateSend(dt);
        CaptureOwnValues();
        Flush();
    }
    // Runs in any state, unlike the capture above. The hosted relay sends after it, the reverse
    // end of the order in FixedStepBegin.
    SendDatagram(now);
    if (HostedRelay* hosted = hosting_ ? runtime_.Service<HostedRelay>() : nullptr)
        hosted->SendNow();
}

}  // namespace orv
