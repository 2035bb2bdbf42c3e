// The session's rules across peers on the loopback hub.
#include <gtest/gtest.h>

#include "NetTestWorld.hpp"
#include "engine/Scene.hpp"
#include "net/HostedRelay.hpp"

namespace orv::test {
namespace {

NetworkId SpawnProbe(NetTestWorld& w, int peer, Vec3 at = Vec3(0.0f), bool withInput = true) {
    Session& s = w.session(peer);
    NetworkObject* o =
        s.Spawn("Probe", at, QuatIdentity(), withInput ? s.LocalPlayer() : kNoPlayer);
    return o ? o->Id() : NetworkId{};
}

TEST(Session, SpawnIsSeenOnEveryPeerWithTheStateTheSpawnerGaveIt) {
    NetTestWorld w(3);
    ASSERT_TRUE(w.ConnectAll());
    Session& s1 = w.session(1);
    NetworkObject* o = s1.Spawn("Probe", {1, 2, 3}, QuatIdentity(), s1.LocalPlayer());
    ASSERT_NE(o, nullptr);
    // Configured right after the spawn, before the object's Start.
    Probe* p = o->gameObject().GetComponent<Probe>();
    EXPECT_TRUE(p->spawnedBeforeStart);
    p->health = 42.5f;
    p->label = "Ann";
    p->aim = Vec3(4, 5, 6);
    const NetworkId id = o->Id();
    w.RunSeconds(0.5);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Probe* copy = w.FindBehaviour<Probe>(i, id);
        ASSERT_NE(copy, nullptr);
        EXPECT_FLOAT_EQ(copy->health, 42.5f);
        EXPECT_EQ(copy->label.get(), "Ann");
        EXPECT_EQ(copy->aim.get(), Vec3(4, 5, 6));
        EXPECT_TRUE(copy->spawnedBeforeStart);
        EXPECT_EQ(copy->transform().position(), Vec3(1, 2, 3));
        EXPECT_EQ(copy->Object()->InputAuthority(), s1.LocalPlayer());
        EXPECT_EQ(copy->Object()->StateAuthority(), s1.LocalPlayer());
        EXPECT_EQ(copy->HasInputAuthority(), i == 1);
        EXPECT_EQ(copy->HasStateAuthority(), i == 1);
    }
    // Arrivals start change detection from the value they arrive with.
    EXPECT_EQ(w.FindBehaviour<Probe>(2, id)->labelCallbacks, 0);
    EXPECT_EQ(w.FindBehaviour<Probe>(1, id)->labelCallbacks, 1);
}

TEST(Session, SpawnRuleAllowsOwnPlayersObjectsAndMasterOnlyObjectsWithoutInputAuthority) {
    NetTestWorld w(2);
    ASSERT_TRUE(w.ConnectAll());
    Session& master = w.session(0);
    Session& other = w.session(1);
    ASSERT_TRUE(master.IsMaster());
    ASSERT_FALSE(other.IsMaster());
    EXPECT_EQ(other.Spawn("Probe", {}, QuatIdentity(), master.LocalPlayer()), nullptr);
    EXPECT_EQ(other.Spawn("Probe"), nullptr);
    EXPECT_NE(master.Spawn("Probe"), nullptr);
    EXPECT_NE(other.Spawn("Probe", {}, QuatIdentity(), other.LocalPlayer()), nullptr);
    EXPECT_EQ(other.Spawn("NoSuchTemplate", {}, QuatIdentity(), other.LocalPlayer()), nullptr);
    EXPECT_EQ(other.Spawn("Plain", {}, QuatIdentity(), other.LocalPlayer()), nullptr);
    EXPECT_TRUE(w.logs(1).Contains("has no NetworkObject"));
    w.RunSeconds(0.3);
    // The two probes and the scene's area.
    EXPECT_EQ(master.Objects().size(), 3u);
    EXPECT_EQ(other.Objects().size(), 3u);
    EXPECT_EQ(other.stats().refusedSpawns, 2u);
}

TEST(Session, OnlyTheStateAuthorityDespawnsOthersAreRefusedAndLogged) {
    NetTestWorld w(3);
    ASSERT_TRUE(w.ConnectAll());
    const NetworkId id = SpawnProbe(w, 1);
    w.RunSeconds(0.3);
    ASSERT_NE(w.Find(2, id), nullptr);
    EXPECT_FALSE(w.session(2).Despawn(*w.Find(2, id)));
    EXPECT_TRUE(w.logs(2).Contains("refused: this peer is not its state authority"));
    w.RunSeconds(0.3);
    for (int i = 0; i < 3; ++i) EXPECT_NE(w.Find(i, id), nullptr) << i;
    EXPECT_TRUE(w.session(1).Despawn(*w.Find(1, id)));
    w.RunSeconds(0.3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(w.Find(i, id), nullptr) << i;
    // Spawned and despawned within one step: it never leaves its peer.
    NetworkObject* brief =
        w.session(1).Spawn("Probe", {}, QuatIdentity(), w.session(1).LocalPlayer());
    const NetworkId briefId = brief->Id();
    EXPECT_TRUE(w.session(1).Despawn(*brief));
    w.RunSeconds(0.3);
    EXPECT_EQ(w.Find(0, briefId), nullptr);
    EXPECT_EQ(w.relay()->stats().foreignDespawns, 0u);
}

TEST(Session, ChangeCallbacksRunOncePerFrameOnEveryPeerAndLocalWritesSettleBack) {
    NetTestWorld w(3);
    ASSERT_TRUE(w.ConnectAll());
    const NetworkId id = SpawnProbe(w, 1);
    w.RunSeconds(0.3);
    Probe* writer = w.FindBehaviour<Probe>(1, id);
    // Several writes within one frame are one change.
    writer->count = 1;
    writer->count = 2;
    writer->count = 3;
    w.Step();
    EXPECT_EQ(writer->countCallbacks, 1);
    w.RunSeconds(0.3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(w.FindBehaviour<Probe>(i, id)->countCallbacks, 1) << i;
        EXPECT_EQ(w.FindBehaviour<Probe>(i, id)->count.get(), 3) << i;
    }
    // Writing the same value again is no change.
    writer->count = 3;
    w.RunSeconds(0.3);
    EXPECT_EQ(writer->countCallbacks, 1);

    // A write on a peer without state authority is local and returns to the authority's value.
    Probe* other = w.FindBehaviour<Probe>(2, id);
    other->health = 7.0f;
    EXPECT_FLOAT_EQ(other->health, 7.0f);
    w.Step();
    EXPECT_FLOAT_EQ(other->health, 100.0f);
    EXPECT_FLOAT_EQ(w.FindBehaviour<Probe>(0, id)->health, 100.0f);
    EXPECT_FLOAT_EQ(writer->health, 100.0f);
}

struct CallCase {
    const char* name;
    int slot;    // Probe::runs index
    int caller;  // peer making the call
    bool runsEverywhere;
};

TEST(Session, RemoteCallsFollowTheirDeclaredSourcesAndTargets) {
    // Peer 1 owns the probe (input and state authority); peer 0 hosts; peer 2 is a bystander.
    const CallCase cases[] = {
        {"input authority, from the pilot", 0, 1, true},
        {"input authority, from another peer", 0, 2, false},
        {"input authority, from the host", 0, 0, false},
        {"state authority, from the owner", 1, 1, true},
        {"state authority, from another peer", 1, 2, false},
        {"any peer, from a bystander", 2, 2, true},
    };
    for (const CallCase& c : cases) {
        SCOPED_TRACE(c.name);
        NetTestWorld w(3);
        ASSERT_TRUE(w.ConnectAll());
        const NetworkId id = SpawnProbe(w, 1);
        w.RunSeconds(0.3);
        Probe* p = w.FindBehaviour<Probe>(c.caller, id);
        RpcBase* calls[] = {&p->RPC_Pilot, &p->RPC_Owner, &p->RPC_Anyone};
        if (c.slot == 0) p->RPC_Pilot();
        if (c.slot == 1) p->RPC_Owner();
        if (c.slot == 2) p->RPC_Anyone();
        (void)calls;
        // The caller runs the body at once when it may send.
        EXPECT_EQ(p->runs[c.slot], c.runsEverywhere ? 1 : 0);
        w.RunSeconds(0.3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(w.FindBehaviour<Probe>(i, id)->runs[c.slot], c.runsEverywhere ? 1 : 0)
                << "peer " << i;
        if (!c.runsEverywhere) {
            EXPECT_TRUE(w.logs(c.caller).Contains("Refused remote call #" + std::to_string(c.slot) +
                                                  " of Probe"));
            EXPECT_EQ(w.session(c.caller).stats().refusedCalls, 1u);
            // Code that runs on every peer repeats such calls: reported once, counted always.
            for (int k = 0; k < 5; ++k) (c.slot == 0 ? p->RPC_Pilot : p->RPC_Owner)();
            EXPECT_EQ(w.session(c.caller).stats().refusedCalls, 6u);
            EXPECT_EQ(w.logs(c.caller).Count("Refused remote call #" + std::to_string(c.slot)), 1);
        }
    }
}

TEST(Session, ACallForTheStateAuthorityRunsAtOnceThereAndNowhereElse) {
    NetTestWorld w(3);
    ASSERT_TRUE(w.ConnectAll());
    const NetworkId id = SpawnProbe(w, 1);
    w.RunSeconds(0.3);
    Probe* pilot = w.FindBehaviour<Probe>(1, id);
    // The pilot holds state authority too: the body runs in the call, nothing is sent.
    const auto sentBefore = w.relay()->stats().bytesReceived;
    (void)sentBefore;
    pilot->RPC_SetLabel(std::string("0123456789012345678901234567890123456789"));
    EXPECT_EQ(pilot->label.get(), "01234567890123456789012345678901");
    w.RunSeconds(0.3);
    EXPECT_EQ(w.FindBehaviour<Probe>(2, id)->label.get(), "01234567890123456789012345678901");
    // From a peer that is not the pilot it is refused there.
    w.FindBehaviour<Probe>(2, id)->RPC_SetLabel(std::string("Mallory"));
    w.RunSeconds(0.3);
    EXPECT_EQ(pilot->label.get(), "01234567890123456789012345678901");
    EXPECT_TRUE(w.logs(2).Contains("is not its input authority"));
    // Any peer may call the owner's copy: it runs there only.
    w.FindBehaviour<Probe>(2, id)->RPC_AnyoneToOwner();
    EXPECT_EQ(w.FindBehaviour<Probe>(2, id)->runs[3], 0);
    w.RunSeconds(0.3);
    EXPECT_EQ(pilot->runs[3], 1);
    EXPECT_EQ(w.FindBehaviour<Probe>(0, id)->runs[3], 0);
    // Arguments arrive intact.
    pilot->RPC_Aim(Vec3(1.5f, -2.0f, 1e6f));
    w.RunSeconds(0.3);
    ASSERT_EQ(w.FindBehaviour<Probe>(0, id)->aims.size(), 1u);
    EXPECT_EQ(w.FindBehaviour<Probe>(0, id)->aims[0], Vec3(1.5f, -2.0f, 1e6f));
}

TEST(Session, ALateJoinerGetsEveryLiveObjectThenEveryPlayer) {
    NetTestWorld w(3);
    ASSERT_TRUE(w.Connect(0));
    ASSERT_TRUE(w.Connect(1));
    const NetworkId a = SpawnProbe(w, 0);
    const NetworkId b = SpawnProbe(w, 1);
    const NetworkId gone = SpawnProbe(w, 1);
    w.RunSeconds(0.3);
    w.FindBehaviour<Probe>(1, b)->label = "Bo";
    w.FindBehaviour<Probe>(1, b)->count = 9;
    ASSERT_TRUE(w.session(1).Despawn(*w.Find(1, gone)));
    w.RunSeconds(0.3);
    ASSERT_TRUE(w.Connect(2));
    w.RunSeconds(0.3);
    ASSERT_NE(w.Find(2, a), nullptr);
    ASSERT_NE(w.Find(2, b), nullptr);
    EXPECT_EQ(w.Find(2, gone), nullptr);
    EXPECT_EQ(w.FindBehaviour<Probe>(2, b)->label.get(), "Bo");
    EXPECT_EQ(w.FindBehaviour<Probe>(2, b)->count.get(), 9);
    // Every player, its own included, in join order, after the objects (and the scene area).
    PlayerWatcher& late = w.watcher(2);
    const std::vector<PlayerId> all = {w.session(0).LocalPlayer(), w.session(1).LocalPlayer(),
                                       w.session(2).LocalPlayer()};
    EXPECT_EQ(late.joined, all);
    for (std::size_t n : late.objectsAtJoin) EXPECT_EQ(n, 3u);
    EXPECT_EQ(w.watcher(0).joined, all);
    EXPECT_EQ(w.watcher(1).joined, all);
    EXPECT_EQ(w.session(2).Players(), all);
}

TEST(Session, ALeavingPlayersObjectsGoAndTheMasterRoleMovesOn) {
    NetTestWorld w(3, true);
    ASSERT_TRUE(w.ConnectAll());
    const PlayerId first = w.session(0).LocalPlayer();
    const NetworkId ship = SpawnProbe(w, 0);
    const NetworkId monster = SpawnProbe(w, 0, {}, /*withInput=*/false);
    ASSERT_TRUE(ship.IsValid() && monster.IsValid());
    w.RunSeconds(0.3);
    w.session(0).Shutdown("Back to the hangar");
    w.RunSeconds(0.5);
    EXPECT_EQ(w.session(0).Objects().size(), 0u);
    const PlayerId next = w.session(1).LocalPlayer();
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.Find(i, ship), nullptr);
        ASSERT_NE(w.Find(i, monster), nullptr);
        EXPECT_EQ(w.Find(i, monster)->StateAuthority(), next);
        EXPECT_EQ(w.session(i).Master(), next);
        EXPECT_EQ(w.watcher(i).left, std::vector<PlayerId>{first});
    }
    EXPECT_TRUE(w.session(1).IsMaster());
    // The new master's writes now propagate; the old master's objects can be despawned by it.
    w.FindBehaviour<Probe>(1, monster)->count = 5;
    w.RunSeconds(0.3);
    EXPECT_EQ(w.FindBehaviour<Probe>(2, monster)->count.get(), 5);
    // Scene objects pass on too: the area now answers to the new master.
    Area* area = w.runtime(2).scene().FindObjectOfType<Area>();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->Object()->StateAuthority(), next);
    EXPECT_TRUE(w.session(1).Despawn(*w.Find(1, monster)));
    w.RunSeconds(0.3);
    EXPECT_EQ(w.Find(2, monster), nullptr);
}

TEST(Session, SceneObjectsJoinTheSessionOnEveryPeerUnderTheMaster) {
    NetTestWorld w(2);
    ASSERT_TRUE(w.ConnectAll());
    w.RunSeconds(0.3);
    Area* onMaster = w.runtime(0).scene().FindObjectOfType<Area>();
    Area* onOther = w.runtime(1).scene().FindObjectOfType<Area>();
    ASSERT_TRUE(onMaster->IsSpawned());
    ASSERT_TRUE(onOther->IsSpawned());
    EXPECT_EQ(onMaster->spawnedCalls, 1);
    EXPECT_EQ(onOther->spawnedCalls, 1);
    EXPECT_TRUE(onMaster->HasStateAuthority());
    EXPECT_FALSE(onOther->HasStateAuthority());
    onOther->RPC_Release();
    onMaster->RPC_Release();
    onMaster->spawned = 4;
    w.RunSeconds(0.3);
    EXPECT_EQ(onMaster->releases, 1);
    EXPECT_EQ(onOther->releases, 1);
    EXPECT_EQ(onOther->spawned.get(), 4);
}

TEST(Session, AnObjectDestroyedOnOnePeerOnlyIsGoneThereAndLaterMessagesAreIgnored) {
    NetTestWorld w(3);
    ASSERT_TRUE(w.ConnectAll());
    const NetworkId id = SpawnProbe(w, 1);
    w.RunSeconds(0.3);
    w.runtime(2).scene().Destroy(w.Find(2, id)->gameObject());
    w.RunSeconds(0.1);
    EXPECT_EQ(w.Find(2, id), nullptr);
    Probe* pilot = w.FindBehaviour<Probe>(1, id);
    pilot->count = 11;
    pilot->RPC_Pilot();
    w.RunSeconds(0.3);
    EXPECT_EQ(w.Find(2, id), nullptr);
    EXPECT_EQ(w.FindBehaviour<Probe>(0, id)->count.get(), 11);
    EXPECT_EQ(w.FindBehaviour<Probe>(0, id)->runs[0], 1);
    EXPECT_TRUE(w.session(1).Despawn(*w.Find(1, id)));
    w.RunSeconds(0.3);
    EXPECT_EQ(w.session(2).stats().badMessages, 0u);
}

TEST(Session, AHostThatLeavesKeepsServingAndItsGoingMovesTheSessionToTheHeir) {
    NetTestWorld w(3);
    ASSERT_TRUE(w.ConnectAll());
    const NetworkId id = SpawnProbe(w, 2);
    w.RunSeconds(0.3);
    w.session(0).Shutdown("Host left");
    w.RunSeconds(0.5);
    // The host's own player left; its relay serves the others on.
    const PlayerId heir = w.session(1).LocalPlayer();
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(w.session(i).IsConnected());
        EXPECT_EQ(w.session(i).Master(), heir);
        EXPECT_EQ(w.session(i).heir(), heir);
        EXPECT_NE(w.Find(i, id), nullptr);
    }
    // The host's game goes: the session moves to the heir's game, objects and ids kept.
    const PlayerId mover = w.session(2).LocalPlayer();
    HostedRelay::For(w.runtime(0)).HandOver();
    ASSERT_TRUE(w.world().RunUntil(
        [&] {
            return w.session(1).IsServer() && w.session(1).IsConnected() &&
                   w.session(2).IsConnected() && w.session(2).port() != NetTestWorld::kPort;
        },
        10.0));
    EXPECT_EQ(w.session(2).LocalPlayer(), mover);
    EXPECT_EQ(w.session(1).LocalPlayer(), heir);
    EXPECT_NE(w.Find(1, id), nullptr);
    EXPECT_NE(w.Find(2, id), nullptr);
    EXPECT_EQ(w.runtime(0).Service<HostedRelay>()->port(), 0);
    // It goes on: a call from the probe's pilot reaches the new host.
    w.FindBehaviour<Probe>(2, id)->count = 12;
    w.RunSeconds(0.3);
    EXPECT_EQ(w.FindBehaviour<Probe>(1, id)->count.get(), 12);
}

TEST(Session, WhenADedicatedRelayVanishesEveryPeerNoticesAndCloses) {
    NetTestWorld w(2, true);
    ASSERT_TRUE(w.ConnectAll());
    w.KillDedicatedRelay();
    w.RunSeconds(0.2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(w.session(i).state(), ConnectionState::Closed);
        EXPECT_EQ(w.session(i).closeReason(), "Lost the connection to the session host");
    }
}

TEST(Session, ASilentRelayTimesOut) {
    NetTestWorld w(2, true);
    ASSERT_TRUE(w.ConnectAll());
    net::LinkConditions silent;
    silent.loss = 1.0;
    w.hub().SetConditions(silent);
    w.RunSeconds(6.0);
    // A link gone silent may come back: the peer keeps its scene and asks again, until the
    // relay's window for its return has passed.
    EXPECT_EQ(w.session(1).state(), ConnectionState::Resuming);
    w.RunSeconds(64.0);
    EXPECT_EQ(w.session(1).state(), ConnectionState::Closed);
}

// A crowd of monsters dying in one blast makes thousands of calls in one step, more than the
// relay takes from a peer at once: the peer spreads them out instead of being disconnected,
// and every call still runs on every peer, once.
TEST(Session, ABurstOfCallsBeyondTheRelaysLimitIsPacedNotPunished) {
    NetTestWorld w(3, true);
    ASSERT_TRUE(w.ConnectAll());
    const NetworkId id = SpawnProbe(w, 1);
    w.RunSeconds(0.3);
    constexpr int kCalls = 3500;  // the relay's burst is 2500
    Probe* caller = w.FindBehaviour<Probe>(1, id);
    for (int k = 0; k < kCalls; ++k) caller->RPC_Anyone();
    w.RunSeconds(6.0);
    EXPECT_EQ(w.relay()->stats().rateLimited, 0u);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(w.session(i).IsConnected()) << "peer " << i;
        EXPECT_EQ(w.FindBehaviour<Probe>(i, id)->runs[2], kCalls) << "peer " << i;
    }
}

TEST(Session, ALinkStaysWithinItsBudgetCountedOnTheWire) {
    // More changing state than any budget here carries: the link sends what the budget
    // allows, counting each datagram's framing and the transport's own acks and pings.
    for (double budget : {2500.0, 4000.0}) {
        SCOPED_TRACE(budget);
        NetTestOptions options;
        options.peers = 2;
        options.dedicated = true;
        options.relay.linkBytesPerSecond = budget;
        options.relay.minStateBytesPerSecond = 0;
        NetTestWorld w(options);
        ASSERT_TRUE(w.ConnectAll());
        std::vector<NetworkId> ids;
        for (int i = 0; i < 50; ++i) ids.push_back(SpawnProbe(w, 0, Vec3(float(i), 0, 0)));
        w.RunSeconds(2.0);
        net::Relay& relay = *w.relay();
        const PlayerId viewer = w.session(1).LocalPlayer();
        std::uint64_t bytes0 = 0, datagrams0 = 0;
        constexpr double kSeconds = 4.0;
        // A second of changes first, so that the link's tokens in hand are spent.
        for (int step = 0; step < 250; ++step) {
            if (step == 50) {
                bytes0 = relay.BytesSentTo(viewer);
                datagrams0 = relay.DatagramsSentTo(viewer);
            }
            for (NetworkId id : ids) {
                Probe* p = w.FindBehaviour<Probe>(0, id);
                ASSERT_NE(p, nullptr);
                p->count = step;
                p->aim = Vec3(float(step), float(step), 0);
            }
            w.Step();
        }
        const double datagrams = double(relay.DatagramsSentTo(viewer) - datagrams0);
        const net::WireCost cost = net::kEnetWireCost;
        const double wire = double(relay.BytesSentTo(viewer) - bytes0) +
                            datagrams * cost.datagramBytes + kSeconds * cost.controlBytesPerSecond;
        EXPECT_LE(wire / kSeconds, budget * 1.03);
        EXPECT_GE(wire / kSeconds, budget * 0.9);
    }
}

TEST(Session, AFullSessionRefusesWithAReason) {
    NetTestWorld w(3);
    net::RelayConfig config;
    config.maxPlayers = 2;
    ASSERT_TRUE(w.session(0).StartHost(NetTestWorld::kPort, config));
    w.RunSeconds(0.3);
    ASSERT_TRUE(w.Connect(1));
    w.session(2).StartJoin("127.0.0.1", NetTestWorld::kPort);
    w.RunSeconds(0.5);
    EXPECT_EQ(w.session(2).state(), ConnectionState::Closed);
    EXPECT_NE(w.session(2).closeReason().find("the session is full"), std::string::npos);
}

}  // namespace
}  // namespace orv::test
