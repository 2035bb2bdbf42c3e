// A pilot's game going to the background and coming back, in a running battle: the profile is
// made durable on the way out, the battle goes on while the game is away, a game frozen by the
// system for a moment catches up, and one frozen past the connection's timeout leaves the
// battle the way a dropped connection does.
#include <gtest/gtest.h>

#include <memory>

#include "BattleFixture.hpp"
#include "DurableProfileStore.hpp"
#include "engine/Scene.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "net/Session.hpp"

namespace orv::test {
namespace {

struct TwoPilots {
    Battle battle{2};
    DurableProfileStore* profile = nullptr;  // Bo's, on peer 1
    SpaceshipController* ann = nullptr;
    SpaceshipController* bo = nullptr;

    TwoPilots() {
        auto store = std::make_unique<DurableProfileStore>();
        profile = store.get();
        battle.runtime(1).SetProfileStore(std::move(store));
        ann = battle.Join(0, {"Ann", 0, 1});
        bo = battle.Join(1, {"Bo", 2, 20});
        if (!ann || !bo) return;
        battle.Place(0, {0, 0, 0}, {0, 0, 100});
        battle.Place(1, {0, 800, 0}, {0, 800, 100});
        battle.RunSeconds(0.5);
    }
    // Peer 0 alone runs for `seconds`, as when the system stops peer 1's process.
    void FreezePeer1(double seconds) {
        const double dt = battle.world().stepSeconds();
        for (double t = 0; t < seconds; t += dt) battle.runtime(0).Tick(dt);
    }
};

TEST(AppLifecycleInBattle, GoingToTheBackgroundSavesTheProfileAndKeepsTheShip) {
    TwoPilots p;
    ASSERT_NE(p.bo, nullptr);
    p.bo->AddCoins(1);
    const float coins = p.bo->Coins;
    ASSERT_GT(coins, 0.0f);
    EXPECT_FLOAT_EQ(p.profile->durable.GetFloat(ProfileKeys::kMoney, -1.0f), -1.0f);

    Runtime& phone = p.battle.runtime(1);
    phone.lifecycle().EnterBackground();
    EXPECT_FLOAT_EQ(p.profile->durable.GetFloat(ProfileKeys::kMoney), coins);
    EXPECT_EQ(p.profile->durable.GetString(ProfileKeys::kPlayerName), "Bo");
    EXPECT_TRUE(phone.audio().paused());

    // Away for ten seconds while the loop keeps running (nothing drawn): the session lives on.
    const float health = p.bo->health;
    p.battle.RunSeconds(10.0);
    phone.lifecycle().GraphicsContextLost();
    phone.lifecycle().EnterForeground();
    EXPECT_FALSE(phone.audio().paused());
    EXPECT_TRUE(phone.lifecycle().TakeGraphicsRebuild());
    p.battle.RunSeconds(1.0);

    EXPECT_EQ(phone.scene().buildIndex(), 2);
    ASSERT_TRUE(phone.Service<Session>()->IsConnected());
    EXPECT_EQ(p.battle.ShipOf(1, 1), p.bo);
    SpaceshipController* seen = p.battle.ShipOf(0, 1);
    ASSERT_NE(seen, nullptr);
    EXPECT_FLOAT_EQ(p.bo->health, health);
    EXPECT_FLOAT_EQ(seen->health, health);
    EXPECT_FLOAT_EQ(p.bo->Coins, coins);
    EXPECT_FLOAT_EQ(phone.profile().GetFloat(ProfileKeys::kMoney), coins);
    EXPECT_GT(p.bo->energy, 0.0f);
}

TEST(AppLifecycleInBattle, AGameFrozenForAMomentCatchesUpWithTheBattle) {
    TwoPilots p;
    ASSERT_NE(p.bo, nullptr);
    Runtime& phone = p.battle.runtime(1);
    const float health = p.bo->health;
    phone.lifecycle().EnterBackground();
    p.FreezePeer1(3.0);
    // The first frame back covers the whole pause; the runtime caps it.
    phone.Tick(3.0);
    phone.lifecycle().EnterForeground();
    p.battle.RunSeconds(1.0);

    ASSERT_TRUE(phone.Service<Session>()->IsConnected());
    ASSERT_EQ(p.battle.ShipOf(1, 1), p.bo);
    EXPECT_FLOAT_EQ(p.bo->health, health);
    // State flows again both ways: Bo moves and Ann sees it.
    p.battle.Place(1, {300, 800, 0}, {300, 800, 100});
    p.battle.RunSeconds(1.0);
    SpaceshipController* seen = p.battle.ShipOf(0, 1);
    ASSERT_NE(seen, nullptr);
    EXPECT_NEAR(seen->transform().position().x, 300.0f, 5.0f);
    EXPECT_EQ(p.battle.runtime(0).scene().FindObjectsOfType<SpaceshipController>().size(), 2u);
}

TEST(AppLifecycleInBattle, AGameFrozenPastTheTimeoutComesBackThroughTheResumePath) {
    TwoPilots p;
    ASSERT_NE(p.bo, nullptr);
    p.bo->AddCoins(1);
    const float coins = p.bo->Coins;
    const float health = p.bo->health;
    Runtime& phone = p.battle.runtime(1);
    phone.lifecycle().EnterBackground();
    p.FreezePeer1(8.0);
    phone.lifecycle().EnterForeground();
    // Past the link's time-out the relay holds Bo's ship; Bo's game finds the link gone,
    // asks for the ship back and flies on in it, coins and health kept.
    EXPECT_TRUE(p.battle.RunUntil(
        [&] {
            Session* s = phone.Service<Session>();
            return s && s->IsConnected() && phone.scene().buildIndex() != 1 &&
                   p.battle.logs(1).Contains("Back in session");
        },
        10.0))
        << p.battle.logs(1).Text();
    ASSERT_EQ(p.battle.ShipOf(1, 1), p.bo);
    EXPECT_FLOAT_EQ(p.bo->Coins, coins);
    EXPECT_FLOAT_EQ(p.bo->health, health);
    p.battle.RunSeconds(1.0);
    EXPECT_NE(p.battle.ShipOf(0, 1), nullptr);
    EXPECT_FLOAT_EQ(p.profile->durable.GetFloat(ProfileKeys::kMoney), coins);
}

}  // namespace
}  // namespace orv::test
