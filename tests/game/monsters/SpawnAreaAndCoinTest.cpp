// Spawn areas, coins, and the master's hand-over of monsters and areas, across peers.
#include <gtest/gtest.h>

#include <set>

#include "MonsterArena.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/monsters/MonsterGeneratorlvl1.hpp"
#include "physics/Collider.hpp"

namespace orv::test {
namespace {

// Runs battles of several peers inside one process and checks each peer's own copies and log. A
// test joins pilots to numbered peers, moves ships with Place, advances time with Step, RunSeconds
// or RunUntil, then compares objects and counts of log lines. Area looks a spawn area up by object
// name in one peer's scene and gives null when it is absent, and MonstersFrom lists what that area
// has placed. Pilots join before anything is looked up, and area timers are set on the peer that
// holds state authority.
MonsterGeneratorlvl1* Area(Battle& battle, int peer, std::string_view name) {
    GameObject* o = battle.runtime(peer).scene().Find(name);
    return o ? o->GetComponent<MonsterGeneratorlvl1>() : nullptr;
}

// Membership is inferred from the template name and the position, so a monster that has moved out
// of the box is no longer counted, and one of the same template from an overlapping area would be.
// The area's spawnArea is dereferenced unchecked and must be set.
std::vector<Monster*> MonstersFrom(Battle& battle, int peer, const MonsterGeneratorlvl1& area) {
    std::vector<Monster*> out;
    const Bounds box = area.spawnArea->bounds();
    for (Monster* m : Live<Monster>(battle, peer)) {
        if (m->gameObject().templateName() == area.monsterTemplate.name &&
            box.Contains(m->transform().position()))
            out.push_back(m);
    }
    return out;
}

TEST(SpawnArea, StartsWithFourMonstersAtRandomPointsFromTheStateAuthorityOnly) {
    Battle battle(2);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    battle.RunSeconds(0.5);
    auto areas = Live<MonsterGeneratorlvl1>(battle, 0);
    ASSERT_GE(areas.size(), 4u);
    for (MonsterGeneratorlvl1* area : areas) {
        SCOPED_TRACE(area->gameObject().name());
        EXPECT_TRUE(area->gameObject().name().starts_with("MonsterGeneration"));
        EXPECT_TRUE(area->HasStateAuthority());
        const auto monsters = MonstersFrom(battle, 0, *area);
        ASSERT_EQ(monsters.size(), 4u);
        std::set<std::tuple<float, float, float>> places;
        for (Monster* m : monsters) {
            const Vec3 p = m->transform().position();
            // Equal coordinates collapse in the set, so a size of four proves that no two monsters
            // share a point.
            places.insert({p.x, p.y, p.z});
        }
        EXPECT_EQ(places.size(), 4u);
        MonsterGeneratorlvl1* copy = Area(battle, 1, area->gameObject().name());
        ASSERT_NE(copy, nullptr);
        EXPECT_FALSE(copy->HasStateAuthority());
        EXPECT_EQ(MonstersFrom(battle, 1, *copy).size(), 4u);
    }
    // The log totals cover all areas together: with four areas and a kStartMonsters of 4, each
    // line is expected 16 times.
    const int placed = static_cast<int>(areas.size()) * MonsterGeneratorlvl1::kStartMonsters;
    EXPECT_EQ(battle.logs(0).Count("Monster successfully spawned."), placed);
    EXPECT_EQ(battle.logs(0).Count("Random position generated within collider: ("), placed);
    EXPECT_EQ(battle.logs(0).Count("RPC called to spawn monster at position: ("), placed);
    // Bo's areas asked too, and the session refused: no call went out, nothing spawned there.
    EXPECT_EQ(battle.logs(1).Count("Monster successfully spawned."), 0);
    // Bo's log holds as many positions as Ann's because the point is drawn before the spawn is
    // refused.
    EXPECT_EQ(battle.logs(1).Count("Random position generated within collider"), placed);
    EXPECT_EQ(Live<Monster>(battle, 1).size(), Live<Monster>(battle, 0).size());
}

TEST(SpawnArea, TimedSpawnsComeStrictlyAfterThePeriodAndOnlyWithAShipInside) {
    Battle battle(1);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    MonsterGeneratorlvl1* area = Area(battle, 0, "MonsterGenerationStone1");
    ASSERT_NE(area, nullptr);
    const char* line = "oneminut exceeded spawnSecond (40). Spawning monster.";
    // Past the period with nobody inside: nothing, and the timer keeps growing.
    area->oneminut = 39.9f;
    // One second takes the timer from 39.9 to 40.9, past the period of 40, while the ship is
    // parked away from the area.
    battle.RunSeconds(1);
    EXPECT_EQ(battle.logs(0).Count(line), 0);
    EXPECT_NEAR(area->oneminut, 40.9f, 0.01f);
    // Counted just before the ship enters, so that the later comparison isolates the one timed
    // spawn.
    const auto before = MonstersFrom(battle, 0, *area).size();

    // A ship enters: one monster on the next frame, and the timer starts again.
    battle.Place(0, area->transform().position(), area->transform().position() + Vec3(0, 0, 1));
    ASSERT_TRUE(battle.RunUntil([&] { return area->isPlayerInside; }, 1));
    EXPECT_TRUE(battle.logs(0).Contains("Player entered the spawn area."));
    // RunUntil stops as soon as the flag is up; this further frame lets the area act on it.
    battle.Step();
    EXPECT_EQ(battle.logs(0).Count(line), 1);
    EXPECT_LT(area->oneminut, 0.1f);
    EXPECT_EQ(MonstersFrom(battle, 0, *area).size(), before + 1);

    // Exactly at the period is not past it.
    area->oneminut = 40.0f;
    // A zero-length frame runs the update without advancing the timer, so 40.0 is compared with 40
    // and nothing spawns. The next frame makes it 40.001, which does spawn.
    battle.world().Frame(0.0);
    EXPECT_EQ(battle.logs(0).Count(line), 1);
    battle.world().Frame(0.001);
    EXPECT_EQ(battle.logs(0).Count(line), 2);
}

// isPlayerInside is a single flag, not a count of ships, so the first exit clears it whoever
// remains.
TEST(SpawnArea, OneShipLeavingEmptiesTheAreaEvenWithAnotherInside) {
    Battle battle(2);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    MonsterGeneratorlvl1* area = Area(battle, 0, "MonsterGenerationSpaceship1");
    ASSERT_NE(area, nullptr);
    // Ships appear inside other areas: both leave them first, so the lines counted from here
    // on are this area's own.
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    // Parked 50 units beside Ann, so the two ships do not share a spot.
    battle.Place(1, kQuiet + Vec3(50, 0, 0), kQuiet + Vec3(50, 0, 100));
    battle.RunSeconds(0.2);
    const char* entered = "Player entered the spawn area.";
    const char* exited = "Player exited the spawn area.";
    const int enteredBefore = battle.logs(0).Count(entered);
    const int exitedBefore = battle.logs(0).Count(exited);
    const Vec3 centre = area->transform().position();
    // The ships sit 20 above and 20 below the centre, 40 apart, so both can be inside at once.
    battle.Place(0, centre + Vec3(0, 20, 0), centre + Vec3(0, 20, 100));
    battle.Place(1, centre - Vec3(0, 20, 0), centre + Vec3(0, -20, 100));
    ASSERT_TRUE(
        battle.RunUntil([&] { return battle.logs(0).Count(entered) >= enteredBefore + 2; }, 2));
    EXPECT_TRUE(area->isPlayerInside);
    battle.Place(1, kQuiet, kQuiet + Vec3(0, 0, 100));
    ASSERT_TRUE(battle.RunUntil([&] { return battle.logs(0).Count(exited) > exitedBefore; }, 2));
    EXPECT_FALSE(area->isPlayerInside);  // Ann is still inside
    // Far past the period, so only the cleared flag can be holding the spawn back.
    area->oneminut = 100;
    battle.RunSeconds(0.5);
    EXPECT_FALSE(battle.logs(0).Contains("Spawning monster."));
}

TEST(Coin, ATouchGrantsTenToThirtyOnThePilotsPeerOnceAndOtherThingsLeaveIt) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1});
    ASSERT_TRUE(ann && bo);
    // Both ships start well off the coin's spot, 300 units to one side and 100 to the other, so
    // neither touches it early.
    battle.Place(0, kQuiet + Vec3(0, 0, -300), kQuiet + Vec3(0, 0, -400));
    battle.Place(1, kQuiet + Vec3(0, 0, 100), kQuiet + Vec3(0, 0, 200));
    // Different balances tell the peers apart: Ann's must stay at 50, and Bo's, starting from 0,
    // equals the reward itself.
    battle.runtime(0).profile().SetFloat("Money", 50);
    battle.runtime(1).profile().SetFloat("Money", 0);
    bo->Coins = 0;
    Session* master = battle.runtime(0).Service<Session>();
    NetworkObject* coin = master->Spawn("Coin", kQuiet);
    ASSERT_NE(coin, nullptr);
    // The id is kept because the coin is looked up again after it has been despawned, when its
    // pointer can no longer be used.
    const NetworkId id = coin->Id();
    // Without this wait, the later check that the coin is gone from Bo's peer could pass because
    // it had never arrived there.
    ASSERT_TRUE(battle.RunUntil([&] { return battle.runtime(1).Service<Session>()->Find(id); }, 2));

    // A bolt (no "Player" tag) passing through leaves the coin where it is.
    NetworkObject* bolt = master->Spawn("MonsterLaserStone", kQuiet);
    ASSERT_NE(bolt, nullptr);
    battle.RunSeconds(0.2);
    EXPECT_NE(master->Find(id), nullptr);
    // It spins about the vertical axis at 100 degrees a second.
    Transform& spinning = coin->gameObject().GetComponentInChildren<Coin>()->transform();
    const float yaw = spinning.eulerAngles().y;
    battle.RunSeconds(0.5);
    // Half a second at 100 degrees a second is 50. Adding 360 before fmod handles the wrap: from
    // 350 to 40 gives 40 - 350 + 360 = 50.
    EXPECT_NEAR(std::fmod(spinning.eulerAngles().y - yaw + 360.0f, 360.0f), 50.0f, 1.0f);

    battle.Place(1, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.RunSeconds(1);
    EXPECT_EQ(master->Find(id), nullptr);
    EXPECT_EQ(battle.runtime(1).Service<Session>()->Find(id), nullptr);
    const float reward = battle.runtime(1).profile().GetFloat("Money");
    EXPECT_GE(reward, 10.0f);
    EXPECT_LE(reward, 30.0f);
    EXPECT_EQ(bo->CoinCollected->playCount(), 1);
    EXPECT_NE(bo->logs->text.find(" \r\n <color=#FFD700>We Got "), std::string::npos);
    EXPECT_FLOAT_EQ(battle.runtime(0).profile().GetFloat("Money"), 50);
    EXPECT_EQ(ann->CoinCollected->playCount(), 0);
    // Flying on over the spot grants nothing more.
    battle.Place(1, kQuiet + Vec3(0, 0, 50), kQuiet + Vec3(0, 0, 100));
    // The ship was first moved 50 units off, so this is a fresh arrival at the spot and not a
    // continued overlap.
    battle.Place(1, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.RunSeconds(0.5);
    EXPECT_FLOAT_EQ(battle.runtime(1).profile().GetFloat("Money"), reward);
}

TEST(MonsterAuthority, TheNextMasterTakesOverAndALateJoinerSeesCurrentHealth) {
    // Three peers are created but only two join at first; the third is kept for the late arrival.
    Battle battle(3, 11, {}, /*dedicated=*/true);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1});
    ASSERT_NE(bo, nullptr);
    ASSERT_TRUE(battle.runtime(0).Service<Session>()->IsMaster());
    // A monster of Ann's (the master) fighting Bo, already hurt.
    battle.Place(1, kQuiet + Vec3(0, 0, 30), kQuiet + Vec3(0, 0, 100));
    Monster* m = SpawnMonster(battle, 0, "StoneMonsterLvl1", kQuiet);
    ASSERT_NE(m, nullptr);
    // Bo is 30 units away, so a range of 60 keeps him within reach.
    m->detectionRange = m->attackRange = 60;
    const NetworkId id = m->Object()->Id();
    // Waiting for the copy at its full 110 first means the later 80 (110 - 30) must have come from
    // a replicated change.
    ASSERT_TRUE(battle.RunUntil(
        [&] {
            Monster* copy = CopyOn(battle, 1, *m);
            return copy && copy->health == 110.0f;
        },
        2));
    m->TakeDamage(30, "Test");
    battle.RunSeconds(0.3);
    Monster* onBo = CopyOn(battle, 1, *m);
    ASSERT_NE(onBo, nullptr);
    EXPECT_FLOAT_EQ(onBo->health, 80);
    onBo->detectionRange = onBo->attackRange = 60;  // the template's ranges are shorter

    // Ann leaves: Bo's peer becomes the master and owns the monster and the areas.
    battle.runtime(0).Service<Session>()->Shutdown();
    Session* boSession = battle.runtime(1).Service<Session>();
    ASSERT_TRUE(battle.RunUntil([&] { return boSession->IsMaster(); }, 2));
    EXPECT_TRUE(onBo->HasStateAuthority());
    // Baselines are taken after the hand-over, so that only shots and damage under the new master
    // count.
    const int shots = battle.logs(1).Count("Laser set with damage: 5, Shooter: Stone Monster LVL1");
    const float health = bo->health;
    // Two cooldowns and a second leave time for a shot to be fired and to reach the ship.
    battle.RunSeconds(onBo->attackCooldown * 2 + 1);
    EXPECT_GT(battle.logs(1).Count("Laser set with damage: 5, Shooter: Stone Monster LVL1"), shots);
    EXPECT_LT(bo->health, health);
    MonsterGeneratorlvl1* area = Area(battle, 1, "MonsterGenerationStone1");
    ASSERT_NE(area, nullptr);
    EXPECT_TRUE(area->HasStateAuthority());
    const int spawned = battle.logs(1).Count("Monster successfully spawned.");
    battle.Place(1, area->transform().position(), area->transform().position() + Vec3(0, 0, 1));
    // The timer is past its period with Bo placed inside; it restarts on spawning, so exactly one
    // monster is added in 0.3 s.
    area->oneminut = 100;
    battle.RunSeconds(0.3);
    EXPECT_EQ(battle.logs(1).Count("Monster successfully spawned."), spawned + 1);

    // Cy joins late: every live monster is there with its current health the moment Cy is in.
    onBo->TakeDamage(7, "Test");
    battle.Step();
    ASSERT_NE(battle.Join(2, {"Cy", 0, 1}), nullptr);
    const auto live = Live<Monster>(battle, 1);
    // The loop below walks only Bo's list, so the sizes are compared to catch a surplus monster on
    // Cy's peer.
    EXPECT_EQ(Live<Monster>(battle, 2).size(), live.size());
    for (Monster* mine : live) {
        Monster* seen = CopyOn(battle, 2, *mine);
        ASSERT_NE(seen, nullptr) << mine->gameObject().name();
        EXPECT_FLOAT_EQ(seen->health, mine->health);
        EXPECT_FLOAT_EQ(seen->MaxHealth, mine->MaxHealth);
    }
    // Looked up by the id saved at the start, which stays the same across peers and the change of
    // master.
    Monster* hurt = MonsterById(battle, 2, id);
    ASSERT_NE(hurt, nullptr);
    // The bar shows health as a share of the full 110: at 73, for example, the fill is about 0.66.
    EXPECT_FLOAT_EQ(hurt->healthBarFill->fillAmount(), hurt->health / 110.0f);
}

}  // namespace
}  // namespace orv::test
