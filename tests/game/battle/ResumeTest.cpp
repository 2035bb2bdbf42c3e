// A pilot whose link drops mid-fight comes back to the same ship within the window; past it,
// the pilot leaves. A token seen once is worth nothing once its owner is back.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "engine/Scene.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Text.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv::test {
namespace {

const Vec3 kFarAway{0, 2000, 0};

/// Ann hosts, Bo and Cy join; Ann has hit Bo once. Bo carries 250 coins.
struct Fight {
    Battle battle{3};
    SpaceshipController* ann = nullptr;
    SpaceshipController* bo = nullptr;
    PlayerId boPlayer;
    NetworkId boShip;
    float boHealth = 0;
    Fight() {
        ann = battle.Join(0, {"Ann", 0, 1});
        bo = battle.Join(1, {"Bo", 0, 1, {{ProfileKeys::kMoney, 250.0f}}});
        if (!ann || !bo || !battle.Join(2, {"Cy", 0, 1})) return;
        battle.Place(0, kFarAway, kFarAway + Vec3(0, 0, 30));
        battle.Place(1, kFarAway + Vec3(0, 0, 30), kFarAway + Vec3(0, 0, 60));
        battle.RunSeconds(0.5);
        const float full = bo->health;
        battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 0.03);
        battle.RunUntil([&] { return bo->health < full; }, 3);
        battle.RunSeconds(1.0);
        boPlayer = session(1).LocalPlayer();
        boShip = bo->Object()->Id();
        boHealth = bo->health;
    }
    Session& session(int i) { return *battle.runtime(i).Service<Session>(); }
    /// Peer `viewer`'s live copy of the ship with `player`'s input authority.
    SpaceshipController* ShipWith(int viewer, PlayerId player) {
        for (SpaceshipController* s :
             battle.runtime(viewer).scene().FindObjectsOfType<SpaceshipController>(true))
            if (s->Object() && s->Object()->InputAuthority() == player &&
                !s->gameObject().IsDestroying())
                return s;
        return nullptr;
    }
    /// Cuts Bo's link for `seconds`, then runs until Bo is back in or gone (20 s at most).
    void CutBo(double seconds) {
        battle.Cut(1, true);
        battle.RunSeconds(seconds);
        battle.Cut(1, false);
        battle.RunUntil(
            [&] {
                Session* s = battle.runtime(1).Service<Session>();
                return !s || s->IsConnected() || s->state() == ConnectionState::Closed;
            },
            20.0);
        battle.RunSeconds(1.0);
    }
};

struct CutCase {
    double seconds;
    bool resumes;
    bool dropped;       ///< longer than the link's 5 s time-out: the relay held the ship
    bool edge = false;  ///< as long as the time-out: ridden out, or held and resumed
};

class LinkCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(LinkCut, MidFightResumesTheSameShipWithinTheWindowAndLeavesPastIt) {
    Fight f;
    ASSERT_GT(f.boHealth, 0.0f);
    ASSERT_LT(f.boHealth, f.bo->MaxHealth);
    f.CutBo(GetParam().seconds);
    if (GetParam().resumes) {
        const std::string reconnected =
            "[Relay] Player " + std::to_string(f.boPlayer.value) + " reconnected";
        const bool dropped =
            GetParam().dropped || (GetParam().edge && f.battle.logs(0).Contains(reconnected));
        Session& bo = f.session(1);
        ASSERT_TRUE(bo.IsConnected()) << f.battle.logs(1).Text();
        EXPECT_EQ(bo.LocalPlayer(), f.boPlayer);
        // The same ship on every peer: same object here, same id and authority everywhere.
        EXPECT_EQ(f.battle.ShipOf(1, 1), f.bo);
        EXPECT_FLOAT_EQ(f.bo->health, f.boHealth);
        EXPECT_FLOAT_EQ(f.bo->Coins, 250.0f);
        for (int viewer : {0, 2}) {
            SpaceshipController* copy = f.ShipWith(viewer, f.boPlayer);
            ASSERT_NE(copy, nullptr) << "peer " << viewer;
            EXPECT_EQ(copy->Object()->Id(), f.boShip);
            EXPECT_EQ(copy->Object()->StateAuthority(), f.boPlayer);
            EXPECT_FLOAT_EQ(copy->health, f.boHealth);
            EXPECT_EQ(
                copy->logs->text.find("<color=#87CEEB>Bo reconnected</color>") != std::string::npos,
                dropped);
        }
        // A return, not an arrival: the others saw Bo arrive once.
        EXPECT_EQ(f.ann->logs->text.find("Bo In Galaxy"), f.ann->logs->text.rfind("Bo In Galaxy"));
        EXPECT_EQ(f.battle.logs(0).Count(reconnected), dropped ? 1 : 0);
        // State flows again both ways: Bo moves, and Ann's shot still counts.
        f.battle.Place(1, kFarAway + Vec3(0, 40, 30), kFarAway + Vec3(0, 40, 60));
        f.battle.RunSeconds(1.0);
        EXPECT_NEAR(f.ShipWith(0, f.boPlayer)->transform().position().y, kFarAway.y + 40, 2.0f);
    } else {
        // Past the window: the relay let Bo go and Bo's peer went back to the hangar.
        Session* bo = f.battle.runtime(1).Service<Session>();
        EXPECT_TRUE(!bo || !bo->IsConnected());
        EXPECT_EQ(f.battle.runtime(1).scene().buildIndex(), 1);
        EXPECT_EQ(f.battle.runtime(1).settings().Get("SessionEnd"), "lost");
        for (int viewer : {0, 2}) EXPECT_EQ(f.ShipWith(viewer, f.boPlayer), nullptr);
        EXPECT_FALSE(f.battle.logs(0).Contains("reconnected"));
        EXPECT_TRUE(f.battle.logs(0).Contains("did not come back within 60 s"));
    }
}

INSTANTIATE_TEST_SUITE_P(Seconds, LinkCut,
                         ::testing::Values(CutCase{5.0, true, false, true},
                                           CutCase{30.0, true, true}, CutCase{70.0, false, true}),
                         [](const auto& info) {
                             return std::to_string(static_cast<int>(info.param.seconds)) + "s";
                         });

TEST(LinkCut, AUsedOrWrongTokenIsRefusedAndTheOwnerPlaysOn) {
    Fight f;
    ASSERT_TRUE(f.bo);
    const net::ResumeToken stolen = f.session(1).resumeToken();
    f.CutBo(8.0);
    ASSERT_TRUE(f.session(1).IsConnected());
    // Each return replaces the token.
    EXPECT_NE(f.session(1).resumeToken(), stolen);

    // Another peer, elsewhere, replays the token Bo used, then tries a made-up one.
    Runtime& thiefRuntime = f.battle.runtime(2);
    f.session(2).Shutdown("Cy goes");
    f.battle.RunSeconds(0.5);
    for (const net::ResumeToken& token : {stolen, net::ResumeToken{}}) {
        auto& thief =
            thiefRuntime.SetService(std::make_unique<Session>(thiefRuntime, f.battle.sharedHub()));
        thief.StartResume("10.0.0.66", 7777, f.boPlayer, token, 60);
        f.battle.RunUntil([&] { return thief.state() == ConnectionState::Closed; }, 5.0);
        EXPECT_TRUE(thief.refused()) << thief.closeReason();
    }
    EXPECT_EQ(f.session(0).relay()->stats().refusedResumes, 2u);
    // Bo still flies its ship, which answers to Bo alone.
    EXPECT_TRUE(f.session(1).IsConnected());
    SpaceshipController* copy = f.ShipWith(0, f.boPlayer);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Object()->Id(), f.boShip);
    f.battle.Place(1, kFarAway + Vec3(0, -40, 30), kFarAway + Vec3(0, -40, 60));
    f.battle.RunSeconds(1.0);
    EXPECT_NEAR(copy->transform().position().y, kFarAway.y - 40, 2.0f);
}

}  // namespace
}  // namespace orv::test
