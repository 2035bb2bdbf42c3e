/*
 * Builds one runtime per peer with a session in each, joined by an in-process hub unless the
 * options bring another network. The constructor registers the test templates and scene, sets up
 * the dedicated relay if one is asked for, and gives each peer its session and pilot name; nothing
 * connects until Connect or ConnectAll is called. Every wait steps the shared test world, so relay
 * and peers advance on simulated time.
 */
#include "NetTestWorld.hpp"

#include "engine/Scene.hpp"
#include "net/SpawnRules.hpp"

namespace orv::test {

namespace {
void RegisterNetContent(Runtime& rt) {
    rt.templates().Register("Probe", [](Scene& s) -> GameObject& {
        GameObject& o = s.CreateObject("Probe");
        o.AddComponent<NetworkObject>();
        o.AddComponent<Probe>();
        return o;
    });
    rt.templates().Register("Mover", [](Scene& s) -> GameObject& {
        GameObject& o = s.CreateObject("Mover");
        o.AddComponent<NetworkObject>();
        o.AddComponent<NetworkTransform>();
        o.AddComponent<Flyer>();
        return o;
    });
    rt.templates().Register("Plain",
                            [](Scene& s) -> GameObject& { return s.CreateObject("Plain"); });
    // The caps every test template spawns under; what they carry claims nothing.
    net::SpawnRuleBook& rules = net::SpawnRulesOf(rt);
    for (const char* name : {"Probe", "Mover", "Plain"}) {
        net::SpawnRule& rule = rules.Declare(name);
        rule.maxLive = 256;
        rule.perSecond = 20;
        rule.burst = 60;
        rule.claims = net::SpawnRule::NothingToClaim;
    }
    rt.templates().RegisterScene(0, "Battle", [](Scene& s) {
        s.CreateObject("Watcher").AddComponent<PlayerWatcher>();
        GameObject& area = s.CreateObject("MonsterGenerationArea");
        area.AddComponent<NetworkObject>();
        area.AddComponent<Area>();
    });
}
}  // namespace

NetTestWorld::NetTestWorld(NetTestOptions options)
    : options_(options), hub_(std::make_shared<net::LoopbackHub>(options.seed, options.link)) {
    TestWorldOptions wo;
    wo.seed = options.seed;
    wo.registerContent = RegisterNetContent;
    world_ = std::make_unique<TestWorld>(options.peers, wo);
    // Attached before the relay is built, so what it logs from its first moment can be captured.
    relayLog_.AddSink(relayLogs_);
    if (options.dedicated) {
        std::string error;
        // The relay knows the peers' templates, as orvane-server knows the game's.
        net::RelayConfig config = options.relay;
        // Rules that a test puts in its config win; otherwise peer 0's rule book is used, so
        // world_ must already exist here.
        if (!config.spawnRules) config.spawnRules = HostSpawnRules(runtime(0));
        dedicatedRelay_ = std::make_unique<net::Relay>(hub_->Listen(kPort, 64, error),
                                                       std::move(config), relayLog_);
        // The relay receives before the peers' frame and sends after it, on peer 0's unscaled
        // clock. The hooks outlive KillDedicatedRelay, hence the null check in both.
        world_->beforeFrame.push_back([this] {
            if (dedicatedRelay_) dedicatedRelay_->Receive(runtime(0).time().unscaledTime);
        });
        world_->afterFrame.push_back([this] {
            if (dedicatedRelay_) dedicatedRelay_->Send(runtime(0).time().unscaledTime);
        });
    }
    for (int i = 0; i < options.peers; ++i) {
        // Every pilot joins under a name of its own, as the relay requires.
        runtime(i)
            .SetService(std::make_unique<Session>(
                runtime(i),
                options.network ? options.network : std::shared_ptr<net::Network>(hub_)))
            .SetJoinIdentity("Peer " + std::to_string(i), "");
    }
}

NetTestWorld::~NetTestWorld() = default;

PlayerWatcher& NetTestWorld::watcher(int i) {
    return *runtime(i).scene().FindObjectOfType<PlayerWatcher>();
}

net::Relay* NetTestWorld::relay() {
    return dedicatedRelay_ ? dedicatedRelay_.get() : session(0).relay();
}

bool NetTestWorld::Connect(int i, double maxSeconds) {
    Session& s = session(i);
    // A host that cannot start fails at once; a join is only begun here, and its failure shows as
    // the wait below running out.
    if (i == 0 && !options_.dedicated) {
        if (!s.StartHost(options_.port, options_.relay)) return false;
    } else {
        s.StartJoin("127.0.0.1", options_.port);
    }
    return world_->RunUntil([&s] { return s.IsConnected(); }, maxSeconds);
}

bool NetTestWorld::ConnectAll(double maxSeconds) {
    // One peer at a time and in order, so a hosting peer 0 is in before the others join. The limit
    // is per peer: three peers at 5 seconds may take 15 simulated seconds.
    for (int i = 0; i < size(); ++i)
        if (!Connect(i, maxSeconds)) return false;
    return true;
}

}  // namespace orv::test
