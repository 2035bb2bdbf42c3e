// Sessions over a bad link: 200 ms round trip, 20 % loss, 4 % reordering and duplicates.
#include <gtest/gtest.h>

#include "NetTestWorld.hpp"
#include "SessionSoak.hpp"

namespace orv::test {
namespace {

constexpr net::LinkConditions kBadLink{
    .latency = 0.1, .jitter = 0.01, .loss = 0.2, .duplicate = 0.04, .reorder = 0.04};

TEST(Soak, CallsArriveOnceInOrderAndRemoteTransformsConverge) {
    NetTestWorld w(3, true, kBadLink, 11);
    ASSERT_TRUE(w.ConnectAll(10.0));
    Session& pilot = w.session(1);
    NetworkObject* probe = pilot.Spawn("Probe", {}, QuatIdentity(), pilot.LocalPlayer());
    NetworkObject* mover = pilot.Spawn("Mover", {0, 0, 0}, QuatIdentity(), pilot.LocalPlayer());
    ASSERT_TRUE(probe && mover);
    const NetworkId probeId = probe->Id(), moverId = mover->Id();
    Flyer* flyer = mover->gameObject().GetComponent<Flyer>();
    flyer->velocity = {10, 0, 5};
    Probe* p = probe->gameObject().GetComponent<Probe>();
    // A call every step for 8 s, each carrying its number; the flight turns now and then.
    for (int i = 0; i < 400; ++i) {
        p->RPC_Aim(Vec3(static_cast<float>(i), 0, 0));
        if (i % 100 == 50) flyer->velocity = {-flyer->velocity.z, 3, flyer->velocity.x};
        w.Step();
    }
    flyer->velocity = Vec3(0.0f);
    w.RunSeconds(3.0);
    const Vec3 truth = mover->transform().position();
    for (int i : {0, 2}) {
        SCOPED_TRACE(i);
        Probe* copy = w.FindBehaviour<Probe>(i, probeId);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->aims.size(), 400u);
        for (int k = 0; k < 400; ++k)
            ASSERT_EQ(copy->aims[static_cast<std::size_t>(k)].x, static_cast<float>(k));
        NetworkObject* remote = w.Find(i, moverId);
        ASSERT_NE(remote, nullptr);
        EXPECT_LT(Distance(remote->transform().position(), truth), 0.06f);
    }
    EXPECT_GT(w.hub().stats().dropped, 200u);
}

TEST(Soak, MovingTransformsTrackTheirAuthorityWithinTheLinksDelay) {
    NetTestWorld w(2, true, kBadLink, 5);
    ASSERT_TRUE(w.ConnectAll(10.0));
    Session& pilot = w.session(0);
    NetworkObject* mover = pilot.Spawn("Mover", {5, 5, 5}, QuatIdentity(), pilot.LocalPlayer());
    mover->gameObject().GetComponent<Flyer>()->velocity = {20, 0, 0};
    const NetworkId id = mover->Id();
    w.RunSeconds(2.0);
    // Steady flight is extrapolated: the receiver sees where the object is now, give or take.
    float worst = 0.0f;
    for (int i = 0; i < 100; ++i) {
        w.Step();
        worst = std::max(
            worst, Distance(w.Find(1, id)->transform().position(), mover->transform().position()));
    }
    EXPECT_LT(worst, 0.5f);
    // A teleport is a jump on the receiver too.
    mover->gameObject().GetComponent<NetworkTransform>()->Teleport({-100, 0, 0});
    mover->gameObject().GetComponent<Flyer>()->velocity = Vec3(0.0f);
    w.RunSeconds(2.0);
    EXPECT_LT(Distance(w.Find(1, id)->transform().position(), Vec3(-100, 0, 0)), 0.02f);
}

TEST(Soak, ManyPeersFiringUnderHalfLossStayConnectedKeepEveryCallAndConverge) {
    // The long run is orvane_session_soak (16 peers, 60 minutes); this is its short version.
    SoakOptions o;
    o.peers = 6;
    o.seconds = 40.0;
    o.shotsPerSecond = 2.0;
    const SoakReport r = RunSessionSoak(o);
    for (const std::string& p : r.problems) ADD_FAILURE() << p;
    EXPECT_GT(r.shots, 400u);
    EXPECT_GT(r.dropped, r.datagrams / 3);
    EXPECT_EQ(r.kicked, 0u);
    EXPECT_EQ(r.strikes, 0u);
    EXPECT_EQ(r.refusedSpawns, 0u);
    // State overtook its spawn (held for it), and honest peers were never struck for it.
    EXPECT_GT(r.heldState + r.clientHeldState, 0u);
}

}  // namespace
}  // namespace orv::test
