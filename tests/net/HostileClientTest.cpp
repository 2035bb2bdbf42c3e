// A client that lies: the relay refuses each lie, counts it, disconnects the liar, and the
// honest peers play on.
#include <gtest/gtest.h>

#include "NetTestWorld.hpp"
#include "net/BattlePassword.hpp"
#include "net/Connection.hpp"
#include "net/StateSender.hpp"

namespace orv::test {
namespace {

using namespace net;

/// A raw peer speaking the wire format directly, driven by the world's frames.
class Liar {
public:
    Liar(NetTestWorld& w) : w_(w) {
        std::string error;
        transport_ = w.hub().Connect("127.0.0.1", NetTestWorld::kPort, error);
        w.world().afterFrame.push_back([this] { Pump(); });
    }

    void Send(Message m) { connection_.SendMessage(EncodeMessage(m)); }
    /// The next datagram carries this state block (written raw).
    std::function<void(WriteStream&)> nextState;
    /// The next datagram goes out as these bytes instead.
    std::vector<std::uint8_t> rawNext;

    /// Says Hello when the link is up (or, when `holdHello`, once SayHello is called).
    void SayHello() {
        Message hello;
        hello.type = MessageType::Hello;
        hello.text = name;
        hello.version = version;
        if (resumeAs.IsValid()) {
            hello.resume = true;
            hello.player = resumeAs;
            hello.token = resumeWith;
        }
        Send(hello);
    }

    PlayerId player;
    bool disconnected = false;
    bool silent = false;     // sends nothing at all from now on
    bool holdHello = false;  // waits for SayHello
    std::string name = "Liar";
    PlayerId resumeAs;         // asks for this player back
    ResumeToken resumeWith{};  // with this token
    ResumeToken token{};       // from its Welcome
    std::uint16_t version = kProtocolVersion;
    std::string refused;
    std::vector<std::uint8_t> nonce;  // of the relay's challenge, when it sent one

private:
    void Pump() {
        const double now = w_.runtime(0).time().unscaledTime;
        TransportEvent e;
        while (transport_ && transport_->Poll(now, e)) {
            if (e.type == TransportEvent::Type::Connected) {
                connected_ = true;
                if (!holdHello) SayHello();
            } else if (e.type == TransportEvent::Type::Disconnected) {
                disconnected = true;
                connected_ = false;
            } else {
                std::vector<std::vector<std::uint8_t>> messages;
                connection_.ReadPacket(e.data, now, messages, [](ReadStream& r) {
                    // Skip whatever state comes: this peer does not keep it.
                    while (r.bitsLeft() > 0) {
                        std::uint64_t b;
                        r.Bits(b, 1);
                    }
                    return true;
                });
                for (auto& bytes : messages) {
                    Message m;
                    if (!DecodeMessage(bytes, m)) continue;
                    if (m.type == MessageType::Welcome) {
                        player = m.player;
                        token = m.token;
                    }
                    if (m.type == MessageType::Refuse) refused = m.text;
                    if (m.type == MessageType::Challenge) nonce = m.nonce;
                }
            }
        }
        if (!connected_ || silent) return;
        if (!rawNext.empty()) {
            transport_->Send(0, rawNext);
            rawNext.clear();
            return;
        }
        auto writer = std::move(nextState);
        nextState = nullptr;
        transport_->Send(0, connection_.WritePacket(now, [&](WriteStream& w, std::uint16_t) {
            if (writer) writer(w);
        }));
    }

    NetTestWorld& w_;
    std::unique_ptr<Transport> transport_;
    Connection connection_;
    bool connected_ = false;
};

TEST(HostileClient, IsRefusedOnEveryLieThenDisconnectedWhileOthersPlayOn) {
    NetTestWorld w(2, true);
    ASSERT_TRUE(w.ConnectAll());
    const NetworkId id =
        w.session(1).Spawn("Probe", {}, QuatIdentity(), w.session(1).LocalPlayer())->Id();
    Liar liar(w);
    ASSERT_TRUE(w.world().RunUntil([&] { return liar.player.IsValid(); }, 2.0));
    w.RunSeconds(0.3);
    Relay& relay = *w.relay();

    // A call only the pilot may make.
    Message rpc;
    rpc.type = MessageType::Rpc;
    rpc.rpc = {id, 0, {}, {}};
    liar.Send(rpc);
    // A despawn of someone else's object.
    Message despawn;
    despawn.type = MessageType::Despawn;
    despawn.id = id;
    liar.Send(despawn);
    // A spawn in someone else's id namespace, and one that breaks the spawn rule.
    Message spawn;
    spawn.type = MessageType::Spawn;
    spawn.spawn.id = {w.session(1).LocalPlayer(), 999};
    spawn.spawn.templateName = "Probe";
    spawn.spawn.inputAuthority = liar.player;
    liar.Send(spawn);
    spawn.spawn.id = {liar.player, 1};
    spawn.spawn.inputAuthority = w.session(0).LocalPlayer();
    liar.Send(spawn);
    // A spawn in its own namespace and player whose layout is not the template's: the relay
    // knows the template's layout from its rule and refuses it as a lie.
    Message forged;
    forged.type = MessageType::Spawn;
    forged.spawn.id = {liar.player, 2};
    forged.spawn.templateName = "Probe";
    forged.spawn.inputAuthority = liar.player;
    forged.spawn.layout.fields = {{false, 32}};
    forged.spawn.layout.rpcs = {{RpcSources::All, RpcTargets::All}};
    forged.spawn.values = {{{0, 0, 0, 0}, 32}};
    liar.Send(forged);
    // And one of a template nobody has.
    forged.spawn.id = {liar.player, 3};
    forged.spawn.templateName = "Nonexistent";
    liar.Send(forged);
    // A scene object announced by a peer that is not the master.
    Message scene;
    scene.type = MessageType::Spawn;
    scene.spawn.id = {kNoPlayer, 40};
    scene.spawn.sceneObject = true;
    liar.Send(scene);
    w.RunSeconds(0.3);
    for (int i = 0; i < 2; ++i) {
        // Neither the forged layout nor a template the game does not have leaves the relay.
        EXPECT_FALSE(w.logs(i).Contains("its properties or calls differ from this peer's template"))
            << i;
        EXPECT_FALSE(w.logs(i).Contains("Nonexistent")) << i;
    }
    EXPECT_EQ(relay.stats().unknownTemplates, 1u);
    EXPECT_EQ(relay.stats().lyingSpawns, 1u);
    EXPECT_EQ(relay.stats().otherLies, 1u);
    // A state update for an object it has no state authority over: health to 0.
    liar.nextState = [&](WriteStream& s) {
        s.Bits(0, 32);
        s.Bits(1, 1);
        NetworkId target = id;
        SerializeId(s, target);
        s.Bits(5 + 32, kStateEntryLengthBits);
        s.Bits(0b00001, 5);
        float zero = 0.0f;
        s.Float(zero);
        s.Bits(0, 1);
    };
    w.RunSeconds(0.1);
    // Oversized and malformed datagrams.
    liar.rawNext = std::vector<std::uint8_t>(kMaxDatagramBytes + 300, 0x4F);
    w.Step();
    liar.rawNext = {0x4F, 0xFF, 0x00, 0x13};
    w.Step();
    w.Step();

    EXPECT_EQ(relay.stats().forgedCalls, 1u);
    EXPECT_EQ(relay.stats().foreignDespawns, 1u);
    EXPECT_EQ(relay.stats().badSpawns, 3u);
    EXPECT_EQ(relay.stats().foreignState, 1u);
    EXPECT_GE(relay.stats().malformed, 2u);
    EXPECT_TRUE(w.relayLogs().Contains("its sender is not its input authority"));
    // Nothing of it reached the honest peers.
    for (int i = 0; i < 2; ++i) {
        Probe* p = w.FindBehaviour<Probe>(i, id);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_EQ(p->runs[0], 0);
        EXPECT_FLOAT_EQ(p->health, 100.0f);
        EXPECT_EQ(w.session(i).Objects().size(), 2u);  // the probe and the scene's area
    }
    // It keeps lying: it is disconnected.
    EXPECT_FALSE(liar.disconnected);
    for (int i = 0; i < 20 && !liar.disconnected; ++i) {
        liar.rawNext = {0x4F, 0x01};
        w.Step();
    }
    EXPECT_TRUE(liar.disconnected);
    EXPECT_EQ(relay.stats().kicked, 1u);
    // The honest peers play on.
    w.FindBehaviour<Probe>(1, id)->count = 77;
    w.FindBehaviour<Probe>(1, id)->RPC_Pilot();
    w.RunSeconds(0.3);
    EXPECT_EQ(w.FindBehaviour<Probe>(0, id)->count.get(), 77);
    EXPECT_EQ(w.FindBehaviour<Probe>(0, id)->runs[0], 1);
    EXPECT_EQ(w.session(0).Players().size(), 2u);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST(HostileClient, ALinkThatNeverSaysHelloIsLetGo) {
    NetTestWorld w(2, true);
    ASSERT_TRUE(w.ConnectAll());
    std::string error;
    auto squatter = w.hub().Connect("127.0.0.1", NetTestWorld::kPort, error);
    bool connected = false, dropped = false;
    net::Connection keepAlive;
    w.world().afterFrame.push_back([&] {
        net::TransportEvent e;
        while (squatter->Poll(w.runtime(0).time().unscaledTime, e)) {
            if (e.type == net::TransportEvent::Type::Connected) connected = true;
            if (e.type == net::TransportEvent::Type::Disconnected) dropped = true;
        }
        // Keeps the link alive with datagrams that carry nothing.
        if (connected && !dropped)
            squatter->Send(0, keepAlive.WritePacket(w.runtime(0).time().unscaledTime, nullptr));
    });
    w.RunSeconds(6.0);
    EXPECT_TRUE(connected);
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(w.session(1).IsConnected());
}

TEST(HostileClient, ASpawnFloodStopsAtTheRelaysLimit) {
    NetTestWorld w(2);
    net::RelayConfig config;
    config.maxObjectsPerPlayer = 3;
    ASSERT_TRUE(w.session(0).StartHost(NetTestWorld::kPort, config));
    w.RunSeconds(0.2);
    ASSERT_TRUE(w.Connect(1));
    Session& flooder = w.session(1);
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(flooder.Spawn("Probe", {}, QuatIdentity(), flooder.LocalPlayer()), nullptr);
    w.RunSeconds(0.3);
    // The host sees the scene's area and the first three.
    EXPECT_EQ(w.session(0).Objects().size(), 4u);
    EXPECT_EQ(w.relay()->stats().refusedSpawns, 2u);
    EXPECT_TRUE(w.session(1).IsConnected());
}

TEST(HostileClient, APrivateBattlesChallengeCannotBeSkippedGuessedOrReplayed) {
    NetTestOptions o;
    o.peers = 1;
    o.dedicated = true;
    auto access = std::make_shared<RelayAccess>();
    ASSERT_TRUE(access->SetPassword("swordfish"));
    o.relay.access = access;
    NetTestWorld w(o);
    w.session(0).SetJoinIdentity("Ann", "swordfish");
    ASSERT_TRUE(w.ConnectAll());

    // Straight to play without answering: struck, never let in.
    Liar skipper(w);
    ASSERT_TRUE(w.world().RunUntil([&] { return !skipper.nonce.empty(); }, 2.0));
    Message spawn;
    spawn.type = MessageType::Spawn;
    spawn.spawn.id = {PlayerId{9}, 1};
    spawn.spawn.templateName = "Probe";
    skipper.Send(spawn);
    // A guess, then the right answer to another link's nonce: both refused.
    Liar guesser(w), replayer(w);
    ASSERT_TRUE(
        w.world().RunUntil([&] { return !guesser.nonce.empty() && !replayer.nonce.empty(); }, 2.0));
    Message answer;
    answer.type = MessageType::Answer;
    answer.proof.assign(kChallengeAnswerBytes, 0xAB);
    guesser.Send(answer);
    const auto key = DerivePasswordKey("swordfish", access->salt());
    ASSERT_TRUE(key);
    answer.proof = AnswerChallenge(*key, guesser.nonce);  // not the replayer's nonce
    replayer.Send(answer);
    w.RunSeconds(3.0);
    for (Liar* l : {&skipper, &guesser, &replayer}) {
        EXPECT_FALSE(l->player.IsValid());
        EXPECT_TRUE(l->disconnected);
    }
    EXPECT_EQ(guesser.refused, "wrong password");
    EXPECT_EQ(replayer.refused, "wrong password");
    EXPECT_GE(w.relay()->stats().malformed, 1u);  // the skipper's spawn
    EXPECT_EQ(w.relay()->stats().refusedPassword, 2u);
    EXPECT_EQ(w.relay()->players().size(), 1u);
    EXPECT_TRUE(w.session(0).IsConnected());
}

TEST(HostileClient, AnotherProtocolVersionIsRefusedWithAReason) {
    NetTestWorld w(1, true);
    ASSERT_TRUE(w.ConnectAll());
    Liar stranger(w);
    stranger.version = kProtocolVersion + 1;
    w.RunSeconds(1.5);
    EXPECT_NE(stranger.refused.find("protocol version"), std::string::npos) << stranger.refused;
    EXPECT_TRUE(stranger.disconnected);
    EXPECT_FALSE(stranger.player.IsValid());
    EXPECT_EQ(w.relay()->players().size(), 1u);
    // The line names both versions, so the joiner can tell which side to update.
    EXPECT_NE(stranger.refused.find("the server runs protocol version " +
                                    std::to_string(kProtocolVersion) + "; this game speaks " +
                                    std::to_string(kProtocolVersion + 1)),
              std::string::npos)
        << stranger.refused;
}

TEST(HostileClient, AnHeirThatNeverStandsByIsPassedOver) {
    NetTestWorld w(2);
    ASSERT_TRUE(w.Connect(0));
    Liar silent(w);  // the first to join after the host: asked first, and never answers
    ASSERT_TRUE(w.world().RunUntil([&] { return silent.player.IsValid(); }, 2.0));
    ASSERT_TRUE(w.Connect(1));
    w.RunSeconds(4.0);
    EXPECT_FALSE(w.relay()->heir().IsValid());
    EXPECT_TRUE(
        w.world().RunUntil([&] { return w.relay()->heir() == w.session(1).LocalPlayer(); }, 3.0));
    w.RunSeconds(0.3);
    EXPECT_EQ(w.session(1).heir(), w.session(1).LocalPlayer());
}

TEST(HostileClient, CannotMakeItselfTheHeirNorSendTheHandOver) {
    NetTestWorld w(2);  // session 0 hosts; session 1 is the first that may take over
    ASSERT_TRUE(w.ConnectAll());
    Liar liar(w);
    ASSERT_TRUE(w.world().RunUntil([&] { return liar.player.IsValid(); }, 2.0));
    ASSERT_TRUE(w.world().RunUntil([&] { return w.relay()->heir().IsValid(); }, 2.0));
    const PlayerId heir = w.session(1).LocalPlayer();
    EXPECT_EQ(w.relay()->heir(), heir);
    const std::uint64_t before = w.relay()->stats().malformed;
    Message standby;
    standby.type = MessageType::Standby;
    standby.port = 4000;
    liar.Send(standby);  // never asked to stand by
    for (MessageType relayOnly : {MessageType::Heir, MessageType::HeirKey, MessageType::HandOver}) {
        Message m;
        m.type = relayOnly;
        m.player = liar.player;
        m.port = 4000;
        liar.Send(m);
    }
    w.RunSeconds(0.5);
    EXPECT_EQ(w.relay()->stats().malformed, before + 4);
    EXPECT_EQ(w.relay()->heir(), heir);
    EXPECT_EQ(w.session(1).heir(), heir);
    EXPECT_TRUE(w.session(1).IsConnected());
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST(HostileClient, ARareFaultFadesWhileAStreamOfThemIsCutOff) {
    NetTestWorld w(1, true);
    ASSERT_TRUE(w.ConnectAll());
    Liar clumsy(w);
    ASSERT_TRUE(w.world().RunUntil([&] { return clumsy.player.IsValid(); }, 2.0));
    // One bad datagram every ten seconds for five minutes: more than the strike limit in all,
    // never enough at once.
    for (int i = 0; i < 30; ++i) {
        clumsy.rawNext = {0x4F, 0x01};
        w.RunSeconds(10.0);
    }
    EXPECT_FALSE(clumsy.disconnected);
    EXPECT_EQ(w.relay()->stats().malformed, 30u);
    EXPECT_EQ(w.relay()->stats().kicked, 0u);
}

TEST(HostileClient, MessagesForMissingObjectsAreCountedAndOnlyNeverSpawnedIdsAreLies) {
    NetTestWorld w(2, true);
    ASSERT_TRUE(w.ConnectAll());
    Session& owner = w.session(1);
    NetworkObject* probe = owner.Spawn("Probe", {}, QuatIdentity(), owner.LocalPlayer());
    const NetworkId gone = probe->Id();
    w.RunSeconds(0.3);
    Probe* copy = w.FindBehaviour<Probe>(0, gone);
    ASSERT_NE(copy, nullptr);
    // Peer 0 calls on the probe as its owner despawns it: a race, counted, not forwarded.
    owner.Despawn(*probe);
    w.Step();
    w.Step();  // the relay has the despawn; peer 0 does not yet
    ASSERT_NE(w.Find(0, gone), nullptr);
    copy->RPC_Anyone();
    w.RunSeconds(0.3);
    Relay& relay = *w.relay();
    EXPECT_EQ(relay.stats().missingObjects, 1u);
    EXPECT_EQ(relay.stats().unknownObjects, 0u);
    EXPECT_TRUE(w.session(0).IsConnected());

    // Ids nobody ever spawned can only be made up.
    Liar liar(w);
    ASSERT_TRUE(w.world().RunUntil([&] { return liar.player.IsValid(); }, 2.0));
    for (std::uint32_t serial : {900u, 901u}) {
        Message despawn;
        despawn.type = MessageType::Despawn;
        despawn.id = {owner.LocalPlayer(), serial};
        liar.Send(despawn);
        Message rpc;
        rpc.type = MessageType::Rpc;
        rpc.rpc.id = {owner.LocalPlayer(), serial};
        liar.Send(rpc);
    }
    w.RunSeconds(0.3);
    EXPECT_EQ(relay.stats().unknownObjects, 4u);
    EXPECT_EQ(relay.stats().missingObjects, 1u);
    EXPECT_EQ(w.relayLogs().Count("the object is gone"), 1);  // logged once, counted always
}

TEST(HostileClient, AnObjectItsOwnerDestroyedAloneIsForgottenByTheRelayAndKeptByOthers) {
    NetTestWorld w(3, true);
    ASSERT_TRUE(w.Connect(0) && w.Connect(1));
    Session& owner = w.session(0);
    NetworkObject* blast = owner.Spawn("Probe", {}, QuatIdentity(), owner.LocalPlayer());
    const NetworkId id = blast->Id();
    w.RunSeconds(0.3);
    const std::size_t before = w.relay()->objectCount();
    // A finished effect: gone on its owner's peer alone.
    w.runtime(0).scene().Destroy(blast->gameObject());
    w.RunSeconds(0.3);
    EXPECT_EQ(w.relay()->objectCount(), before - 1);
    EXPECT_NE(w.Find(1, id), nullptr);  // the other keeps its copy
    ASSERT_TRUE(w.Connect(2));
    w.RunSeconds(0.3);
    EXPECT_EQ(w.Find(2, id), nullptr);  // a late joiner never sees it
    EXPECT_EQ(w.relay()->stats().kicked, 0u);
}

TEST(HostileClient, APilotNameThatReadsAsAnotherIsTurnedAwayWithItsReason) {
    NetTestWorld w(1, true);
    ASSERT_TRUE(w.ConnectAll());
    Liar victim(w);
    victim.name = "Victim";
    ASSERT_TRUE(w.world().RunUntil([&] { return victim.player.IsValid(); }, 2.0));
    struct Case {
        const char* name;
        const char* refusal;  // empty: let in
    } const cases[] = {
        {"victim", "a pilot named \"Victim\" is already in this battle; choose another name"},
        {"VICTIM", "a pilot named \"Victim\" is already in this battle; choose another name"},
        {"\xEF\xBC\xB6ictim",
         "a pilot named \"Victim\" is already in this battle; choose another name"},
        {"Vic\xE2\x80\x8Btim",
         "this pilot name cannot be used: a pilot name may not hold invisible characters"},
        {"\xE2\x80\xAEmitciV",
         "this pilot name cannot be used: a pilot name may not hold invisible characters"},
        {"Victor", ""},
    };
    std::vector<std::unique_ptr<Liar>> joiners;  // kept: each pumps in the world's frames
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Liar& l = *joiners.emplace_back(std::make_unique<Liar>(w));
        l.name = c.name;
        ASSERT_TRUE(
            w.world().RunUntil([&] { return l.player.IsValid() || !l.refused.empty(); }, 2.0));
        EXPECT_EQ(l.refused, c.refusal);
        EXPECT_EQ(l.player.IsValid(), std::string(c.refusal).empty());
    }
    EXPECT_EQ(w.relay()->stats().refusedTakenNames, 3u);
    EXPECT_EQ(w.relay()->stats().refusedNames, 2u);
    EXPECT_EQ(w.relay()->stats().kicked, 0u);
    EXPECT_TRUE(w.session(0).IsConnected());
}

TEST(HostileClient, AResumeTokenCannotTakeAPlayerWhoseLinkStillAnswers) {
    NetTestWorld w(1, true);
    ASSERT_TRUE(w.ConnectAll());
    Relay& relay = *w.relay();
    const std::uint32_t steps = RelayConfig{}.liveOwnerSilenceSteps;
    Liar owner(w);
    owner.name = "Owner";
    ASSERT_TRUE(w.world().RunUntil([&] { return owner.player.IsValid(); }, 2.0));
    w.RunSeconds(0.2);
    // Its token taken (read from its device, say), while the owner still plays.
    auto thief = [&] {
        auto t = std::make_unique<Liar>(w);
        t->name = "Thief";
        t->holdHello = true;
        t->resumeAs = owner.player;
        t->resumeWith = owner.token;
        return t;
    };
    auto answering = thief();
    w.RunSeconds(0.2);
    answering->SayHello();
    ASSERT_TRUE(w.world().RunUntil([&] { return !answering->refused.empty(); }, 2.0));
    EXPECT_EQ(answering->refused, "player " + std::to_string(owner.player.value) +
                                      " is still in this battle; its place cannot be taken");

    // Then the owner falls silent after this frame's datagram. A Hello asked for now goes out
    // in the next frame: k frames of silence when asked after k - 1 more.
    owner.silent = true;
    w.world().RunSteps(static_cast<int>(steps) - 60);
    auto early = thief(), late = thief();  // connected within a second, as links must
    w.world().RunSteps(58);
    ASSERT_FALSE(early->disconnected);
    early->SayHello();  // steps - 1 frames silent: the owner still counts as answering
    w.world().RunSteps(1);
    late->SayHello();  // steps frames silent: the return is honoured
    ASSERT_TRUE(w.world().RunUntil([&] { return late->player.IsValid(); }, 2.0)) << late->refused;
    EXPECT_EQ(early->refused, answering->refused);
    EXPECT_FALSE(early->player.IsValid());
    EXPECT_EQ(late->player, owner.player);
    EXPECT_EQ(relay.stats().liveResumes, 2u);
    EXPECT_EQ(relay.stats().resumes, 1u);
    EXPECT_TRUE(w.session(0).IsConnected());
}

}  // namespace
}  // namespace orv::test
