// Whom the relay sends a shot, a pickup or an effect: the peers whose ships or objects it can
// hit, and the pilots near it; the rest never hear of it, and one that comes near later gets it
// then. What the hit decides still happens where the rules put it: on the victim's peer (its
// copy's health counts) and in the shooter's log.
#include <gtest/gtest.h>

#include "../monsters/MonsterArena.hpp"
#include "BattleFixture.hpp"
#include "content/battle/TemplateNames.hpp"
#include "engine/ui/Text.hpp"
#include "game/ship/SpaceshipController.hpp"

namespace orv::test {
namespace {

TEST(Reach, AShotGoesToTheShipsOnItsPathAndThePilotsNearItOnly) {
    Battle battle(4);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 20});  // bolts at 110 units/s
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1});
    ASSERT_TRUE(ann && bo && battle.Join(2, {"Cy", 0, 1}) && battle.Join(3, {"Di", 0, 1}));
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.Place(1, kQuiet + Vec3(0, 0, 250), kQuiet + Vec3(0, 0, 500));    // on the path, far
    battle.Place(2, kQuiet + Vec3(140, 0, 0), kQuiet + Vec3(140, 0, 100));  // near, aside
    battle.Place(3, kQuiet + Vec3(160, 0, -60), kQuiet + Vec3(160, 0, 0));  // far, aside
    battle.RunSeconds(0.5);
    const float health = bo->health;
    battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 0.03);
    battle.RunSeconds(0.3);
    ASSERT_EQ(BoltsOf(battle, 0, "Ann").size(), 1u);
    EXPECT_EQ(BoltsOf(battle, 1, "Ann").size(), 1u);
    EXPECT_EQ(BoltsOf(battle, 2, "Ann").size(), 1u);
    EXPECT_EQ(BoltsOf(battle, 3, "Ann").size(), 0u);

    ASSERT_TRUE(battle.RunUntil([&] { return bo->health < health; }, 4));
    EXPECT_NE(bo->logs->text.find("Damage Taken from Ann"), std::string::npos) << bo->logs->text;
    // A hit or a kill line, as the damage drawn decides.
    const std::string& shooter = ann->logs->text;
    EXPECT_TRUE(shooter.find(" \r\n Bo Take ") != std::string::npos ||
                shooter.find(" \r\n Bo Spaceship Destroy ") != std::string::npos)
        << shooter;
    battle.RunSeconds(1.0);
    for (int peer = 0; peer < 4; ++peer) EXPECT_TRUE(BoltsOf(battle, peer, "Ann").empty()) << peer;
    EXPECT_FALSE(battle.logs(3).Contains("Despawn of")) << "the far peer never heard of it";
}

TEST(Reach, AShotAtTheMastersMonsterReachesTheMasterFarFromIt) {
    Battle battle(2);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 20});
    ASSERT_NE(bo, nullptr);
    battle.Place(0, kQuiet + Vec3(0, 0, -1500), kQuiet + Vec3(0, 0, -2000));
    battle.Place(1, kQuiet - Vec3(0, 0, 200), kQuiet);
    Monster* m = SpawnMonster(battle, 0, "StoneMonsterLvl1", kQuiet);
    ASSERT_NE(m, nullptr);
    m->detectionRange = m->attackRange = 0;
    battle.RunSeconds(0.5);
    const float health = m->health;
    battle.input(1).HoldKey(Key::F, battle.world().now(), battle.world().now() + 0.03);
    // The master's copy decides the monster's health; the shooter's log gets the line.
    ASSERT_TRUE(battle.RunUntil([&] { return m->health < health; }, 4));
    const std::string& shooter = bo->logs->text;
    EXPECT_TRUE(shooter.find(" \r\n Stone Monster Lv 1 Take ") != std::string::npos ||
                shooter.find(" \r\n Stone Monster Lv 1 monster Destroy ") != std::string::npos)
        << shooter;
}

TEST(Reach, APickupReachesPilotsWithinTheRadiusAndOneWhoComesNearLater) {
    Battle battle(2);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    const Vec3 bo = kQuiet + Vec3(0, 0, 1000);
    battle.Place(0, kQuiet, kQuiet - Vec3(0, 0, 100));
    battle.Place(1, bo, bo + Vec3(0, 0, 100));
    battle.RunSeconds(0.3);
    const std::size_t before = Live<Coin>(battle, 1).size();
    Session& master = *battle.runtime(0).Service<Session>();
    // The relay counts near up to 150 units.
    ASSERT_TRUE(master.Spawn(Templates::kCoin, bo + Vec3(145, 0, 0), QuatIdentity(), {}));
    ASSERT_TRUE(master.Spawn(Templates::kCoin, bo + Vec3(-155, 0, 0), QuatIdentity(), {}));
    battle.RunSeconds(1.0);
    EXPECT_EQ(Live<Coin>(battle, 1).size(), before + 1);
    battle.Place(1, bo - Vec3(60, 0, 0), bo - Vec3(60, 0, -100));
    battle.RunSeconds(1.0);
    EXPECT_EQ(Live<Coin>(battle, 1).size(), before + 2);
}

}  // namespace
}  // namespace orv::test
