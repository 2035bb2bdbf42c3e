// What a bolt meets on each peer: its path between two steps counts, on the shooter's peer and
// on the others alike, so a fast bolt cannot jump over a ship on any of them.
#include <gtest/gtest.h>

#include <optional>

#include "BattleFixture.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Text.hpp"
#include "game/weapons/Laser.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/Session.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

const Vec3 kQuietCorner{0, 2000, 0};

TEST(BoltContacts, AFastBoltHitsBothShipsOnItsPathOnEveryPeerAndSparesItsShooter) {
    Battle battle(3);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1});
    SpaceshipController* cy = battle.Join(2, {"Cy", 0, 1});
    ASSERT_TRUE(ann && bo && cy);
    // A bolt at 1,500 units a second leaves the muzzle 4 units ahead and covers 30 units a
    // step: Bo and Cy, 45 and 58 units ahead, both lie within its second step, and it lies
    // inside neither at any step's end. (Other peers learn of a bolt where it stands when its
    // spawn goes out, after its first step.)
    battle.Place(0, kQuietCorner, kQuietCorner + Vec3(0, 0, 100));
    battle.Place(1, kQuietCorner + Vec3(0, 0, 45), kQuietCorner + Vec3(0, 0, 100));
    battle.Place(2, kQuietCorner + Vec3(0, 0, 58), kQuietCorner + Vec3(0, 0, 100));
    battle.RunSeconds(0.5);
    ann->laserSpeed = 1500.0f;
    for (int peer = 0; peer < 3; ++peer) battle.logs(peer).Clear();
    const float boBefore = bo->health, cyBefore = cy->health, annBefore = ann->health;

    battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 0.03);
    for (int frame = 0; frame < 10; ++frame) battle.world().Frame(0.1);  // ten frames a second

    EXPECT_LT(bo->health, boBefore);
    EXPECT_LT(cy->health, cyBefore);
    EXPECT_FLOAT_EQ(ann->health, annBefore);
    for (int peer = 0; peer < 3; ++peer) {
        SCOPED_TRACE("peer " + std::to_string(peer));
        // Each peer's copies of Bo and Cy take the hit, in path order; none of Ann's does,
        // though Ann's ship bears her name only on her own peer.
        EXPECT_EQ(battle.logs(peer).Count("TakeDamage called: "), 2) << battle.logs(peer).Text();
        for (Laser* l : battle.runtime(peer).scene().FindObjectsOfType<Laser>())
            EXPECT_TRUE(l->gameObject().IsDestroying()) << "removed half a second after a hit";
    }
    const std::string& shooterLog = ann->logs->text;
    const auto boLine = shooterLog.find(" \r\n Bo Take ");
    const auto cyLine = shooterLog.find(" \r\n Cy Take ");
    ASSERT_NE(boLine, std::string::npos) << shooterLog;
    ASSERT_NE(cyLine, std::string::npos) << shooterLog;
    EXPECT_LT(boLine, cyLine);
}

TEST(BoltContacts, ABoltIsNoSimulatedBodyAndKeepsItsLaunchVelocityEverywhere) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    ASSERT_NE(ann, nullptr);
    battle.Place(0, kQuietCorner, kQuietCorner + Vec3(0, 0, 100));
    // Bo flies beside Ann, near enough for her shots to reach his peer.
    battle.Place(1, kQuietCorner + Vec3(60, 0, 0), kQuietCorner + Vec3(60, 0, 100));
    battle.RunSeconds(0.5);
    battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 0.03);
    battle.RunSeconds(1.0);
    std::vector<Laser*> mine = battle.runtime(0).scene().FindObjectsOfType<Laser>();
    std::vector<Laser*> copy = battle.runtime(1).scene().FindObjectsOfType<Laser>();
    ASSERT_EQ(mine.size(), 1u);
    ASSERT_EQ(copy.size(), 1u);
    Rigidbody* body = mine[0]->GetComponent<Rigidbody>();
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->ballistic());
    EXPECT_NEAR(Magnitude(body->velocity()), ann->laserSpeed, 0.01f);
    // The copy follows the owner's flight.
    EXPECT_LT(Distance(mine[0]->transform().position(), copy[0]->transform().position()), 1.0f);
}

TEST(BoltContacts, ABoltsSpawnCarriesItsLaunchVelocitySoNoStateFollowsIt) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    ASSERT_NE(ann, nullptr);
    battle.Place(0, kQuietCorner, kQuietCorner + Vec3(0, 0, 100));
    // Bo flies beside Ann, near enough for her shots to reach his peer.
    battle.Place(1, kQuietCorner + Vec3(60, 0, 0), kQuietCorner + Vec3(60, 0, 100));
    battle.RunSeconds(0.5);
    battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 0.03);
    std::optional<NetMotion> launched;
    int copySteps = 0;
    for (int step = 0; step < 50; ++step) {
        battle.Step();
        std::vector<Laser*> mine = battle.runtime(0).scene().FindObjectsOfType<Laser>();
        if (mine.empty()) continue;
        const NetMotion& owner = mine[0]->GetComponent<NetworkTransform>()->motion();
        // The first sample is the flight: never revised.
        if (!launched) launched = owner;
        EXPECT_EQ(owner, *launched) << "step " << step;
        for (Laser* copy : battle.runtime(1).scene().FindObjectsOfType<Laser>()) {
            ++copySteps;
            // From its first step on the other peer, the copy flies where the owner's bolt is
            // (as far as the two peers' session clocks agree: a few milliseconds of flight).
            EXPECT_EQ(copy->GetComponent<NetworkTransform>()->motion(), *launched);
            EXPECT_LT(Distance(copy->transform().position(), mine[0]->transform().position()), 2.0f)
                << "step " << step;
        }
    }
    ASSERT_TRUE(launched.has_value());
    EXPECT_NEAR(Magnitude(launched->velocity), ann->laserSpeed, 0.01f);
    EXPECT_GT(copySteps, 30);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// A monster's bolt passes to the next master when its owner leaves; it is still retired.
TEST(BoltContacts, ABoltThatNeverHitsIsRetiredEvenAfterItsOwnerLeft) {
    Battle battle(2, 11, {}, /*dedicated=*/true);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    battle.Place(0, kQuietCorner, kQuietCorner + Vec3(0, 0, 100));
    battle.Place(1, kQuietCorner + Vec3(300, 0, 0), kQuietCorner + Vec3(300, 0, 100));
    Session* master = battle.runtime(0).Service<Session>();
    ASSERT_TRUE(master && master->IsMaster());
    // A monster far from both ships, and a bolt from its muzzle that flies off into nothing.
    ASSERT_NE(master->Spawn("StoneMonsterLvl1", kQuietCorner + Vec3(0, 500, 0), QuatIdentity()),
              nullptr);
    NetworkObject* bolt =
        master->Spawn("MonsterLaserStone", kQuietCorner + Vec3(0, 500, 4), QuatIdentity());
    ASSERT_NE(bolt, nullptr);
    bolt->gameObject().GetComponent<Laser>()->SetDamage(5, "Stone Monster LVL1");
    battle.RunSeconds(2.0);
    ASSERT_EQ(battle.runtime(1).scene().FindObjectsOfType<Laser>().size(), 1u);

    battle.runtime(0).Service<Session>()->Shutdown();  // the master leaves the battle
    battle.RunSeconds(30.0);
    EXPECT_TRUE(battle.runtime(1).Service<Session>()->IsMaster());
    EXPECT_TRUE(battle.runtime(1).scene().FindObjectsOfType<Laser>().empty());
}

}  // namespace
}  // namespace orv::test
