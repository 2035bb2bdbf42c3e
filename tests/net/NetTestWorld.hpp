#pragma once
// Runtimes on one loopback hub, each with its own session: peer 0 hosts in listen mode, or a
// dedicated relay runs beside the peers. Test templates: "Probe" (every property type and
// every remote-call rule), "Mover" (a NetworkTransform that flies at a set velocity).
#include <memory>
#include <string>
#include <vector>

#include "TestWorld.hpp"
#include "net/LoopbackHub.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/Relay.hpp"
#include "net/Session.hpp"

namespace orv::test {

class Probe : public NetworkBehaviour {
public:
    Networked<float> health{this, 100.0f};
    Networked<FixedString32> label{this, &Probe::LabelChanged};
    Networked<int> count{this, &Probe::CountChanged};
    Networked<bool> flag{this};
    Networked<Vec3> aim{this};

    Rpc<> RPC_Pilot{this, &Probe::Ran0, RpcSources::InputAuthority, RpcTargets::All};
    Rpc<> RPC_Owner{this, &Probe::Ran1, RpcSources::StateAuthority, RpcTargets::All};
    Rpc<> RPC_Anyone{this, &Probe::Ran2, RpcSources::All, RpcTargets::All};
    Rpc<std::string> RPC_SetLabel{this, &Probe::SetLabel, RpcSources::InputAuthority,
                                  RpcTargets::StateAuthority};
    Rpc<Vec3> RPC_Aim{this, &Probe::Aim, RpcSources::InputAuthority, RpcTargets::All};
    Rpc<> RPC_AnyoneToOwner{this, &Probe::Ran3, RpcSources::All, RpcTargets::StateAuthority};

    int labelCallbacks = 0;
    int countCallbacks = 0;
    int runs[4] = {0, 0, 0, 0};
    bool spawnedBeforeStart = false;
    bool started = false;
    std::vector<Vec3> aims;

    void Spawned() override { spawnedBeforeStart = !started; }
    void Start() override { started = true; }
    void LabelChanged() { ++labelCallbacks; }
    void CountChanged() { ++countCallbacks; }
    void Ran0() { ++runs[0]; }
    void Ran1() { ++runs[1]; }
    void Ran2() { ++runs[2]; }
    void Ran3() { ++runs[3]; }
    void SetLabel(const std::string& text) { label = text; }
    void Aim(Vec3 v) { aims.push_back(v); }
};

/// Flies at `velocity` on its state authority.
class Flyer : public Component {
public:
    Vec3 velocity{0.0f};
    void FixedUpdate(float dt) override {
        auto* no = gameObject().GetComponent<NetworkObject>();
        if (no && no->HasStateAuthority())
            transform().SetPosition(transform().position() + velocity * dt);
    }
};

/// A scene component that records the session's player callbacks.
class PlayerWatcher : public Component, public PlayerJoinedHandler, public PlayerLeftHandler {
public:
    std::vector<PlayerId> joined, left;
    std::vector<std::size_t> objectsAtJoin;
    void PlayerJoined(PlayerId p) override {
        joined.push_back(p);
        objectsAtJoin.push_back(runtime().Service<Session>()->Objects().size());
    }
    void PlayerLeft(PlayerId p) override { left.push_back(p); }
};

/// A networked object placed in the scene, like a spawn area.
class Area : public NetworkBehaviour {
public:
    Networked<int> spawned{this};
    Rpc<> RPC_Release{this, &Area::Release, RpcSources::StateAuthority, RpcTargets::All};
    int spawnedCalls = 0;
    int releases = 0;
    void Spawned() override { ++spawnedCalls; }
    void Release() { ++releases; }
};

struct NetTestOptions {
    int peers = 2;
    bool dedicated = false;  ///< a relay of its own instead of peer 0 hosting
    net::LinkConditions link;
    std::uint64_t seed = 7;
    net::RelayConfig relay;  ///< for the dedicated relay or peer 0's
    /// Instead of the hub, every session's network (peer 0 hosts on `port`): ENet on loopback.
    std::shared_ptr<net::Network> network;
    std::uint16_t port = 7777;
};

class NetTestWorld {
public:
    explicit NetTestWorld(NetTestOptions options);
    explicit NetTestWorld(int peers, bool dedicated = false, net::LinkConditions link = {},
                          std::uint64_t seed = 7)
        : NetTestWorld(MakeOptions(peers, dedicated, link, seed)) {}
    ~NetTestWorld();

    TestWorld& world() { return *world_; }
    Runtime& runtime(int i) { return world_->runtime(i); }
    Session& session(int i) { return *world_->runtime(i).Service<Session>(); }
    CaptureLogSink& logs(int i) { return world_->logs(i); }
    PlayerWatcher& watcher(int i);
    net::LoopbackHub& hub() { return *hub_; }
    /// The relay: the dedicated one, or the one inside peer 0.
    net::Relay* relay();
    CaptureLogSink& relayLogs() { return *relayLogs_; }
    int size() const { return world_->size(); }

    /// Starts peer i's session (peer 0 hosts unless dedicated) and runs until it is in.
    bool Connect(int i, double maxSeconds = 5.0);
    bool ConnectAll(double maxSeconds = 5.0);
    void RunSeconds(double s) { world_->RunSeconds(s); }
    void Step() { world_->Step(); }
    /// Drops the dedicated relay, as if its process died.
    void KillDedicatedRelay() { dedicatedRelay_.reset(); }

    /// Peer i's copy of the object with this id, or null.
    NetworkObject* Find(int i, NetworkId id) { return session(i).Find(id); }
    template <class T>
    T* FindBehaviour(int i, NetworkId id) {
        NetworkObject* o = Find(i, id);
        return o ? o->gameObject().GetComponent<T>() : nullptr;
    }

    static constexpr std::uint16_t kPort = 7777;

private:
    static NetTestOptions MakeOptions(int peers, bool dedicated, net::LinkConditions link,
                                      std::uint64_t seed) {
        NetTestOptions o;
        o.peers = peers;
        o.dedicated = dedicated;
        o.link = link;
        o.seed = seed;
        return o;
    }

private:
    NetTestOptions options_;
    std::shared_ptr<net::LoopbackHub> hub_;
    std::unique_ptr<TestWorld> world_;
    Log relayLog_;
    std::shared_ptr<CaptureLogSink> relayLogs_ = std::make_shared<CaptureLogSink>();
    std::unique_ptr<net::Relay> dedicatedRelay_;
};

}  // namespace orv::test
