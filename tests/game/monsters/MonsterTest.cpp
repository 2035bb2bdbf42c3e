// Monster pursuit, attack, the numbers of both kinds, death and removal, across peers.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>

#include "MonsterArena.hpp"
#include "engine/render/Animator.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/TextLabel3D.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

// Restarts the search one character past each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". The tests below compare counts taken before and after, because a ship's log
// keeps its earlier lines.
int Occurrences(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

const std::string kDetected = " \r\n Monster Detected Our Spaceship";

// Despawns through peer 0's session, the one these monsters are spawned by, then steps once so the
// removal is carried out before the caller goes on. A null monster still costs the step. The
// pointer must not be used afterwards.
void Remove(Battle& battle, Monster* m) {
    if (m && m->Object()) battle.runtime(0).Service<Session>()->Despawn(*m->Object());
    battle.Step();
}

// Each case puts a fresh monster at the same spot and looks at a single step. Both ranges include
// their end: at 40 units it follows and at 40.01 it does not; at 20 it fires and at 20.01 it only
// follows.
TEST(MonsterPursuit, ReachesExactlyToItsRangesAndTellsThePilotOncePerPursuit) {
    Battle battle(1);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ann, nullptr);
    struct Case {
        float distance;
        bool follows, fires;
    };
    const Case cases[] = {
        {40.0f, true, false}, {40.01f, false, false}, {20.0f, true, true}, {20.01f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        battle.Place(0, kQuiet + Vec3(0, 0, c.distance), kQuiet + Vec3(0, 0, 500));
        Monster* m = SpawnMonster(battle, 0, "StoneMonsterLvl1", kQuiet);
        ASSERT_NE(m, nullptr);
        m->detectionRange = 40;
        m->attackRange = 20;
        m->lastAttackTime = -100;  // the cooldown has long passed
        // Attack lines, bolts and log lines can remain from earlier cases, so all three are
        // counted before the step and only the increase is judged.
        const int attacks = battle.logs(0).Count("StoneMonster is attacking the spaceship!");
        const auto bolts = BoltsOf(battle, 0, "Stone Monster LVL1").size();
        const int lines = Occurrences(ann->logs->text, kDetected);
        battle.Step();
        EXPECT_EQ(m->isFollowing, c.follows);
        EXPECT_EQ(m->transform().position() != kQuiet, c.follows);
        EXPECT_EQ(battle.logs(0).Count("StoneMonster is attacking the spaceship!") - attacks,
                  c.fires ? 1 : 0);
        // The sizes are unsigned: if the number of bolts dropped during the step, the difference
        // would wrap to a huge value and fail the check instead of passing as zero.
        EXPECT_EQ(BoltsOf(battle, 0, "Stone Monster LVL1").size() - bolts, c.fires ? 1u : 0u);
        EXPECT_EQ(Occurrences(ann->logs->text, kDetected) - lines, c.follows ? 1 : 0);
        Remove(battle, m);
    }

    // One line per pursuit: none while it goes on, a new one after the ship is lost and found.
    battle.Place(0, kQuiet + Vec3(0, 0, 30), kQuiet + Vec3(0, 0, 500));
    Monster* m = SpawnMonster(battle, 0, "StoneMonsterLvl1", kQuiet);
    ASSERT_NE(m, nullptr);
    m->detectionRange = 40;
    const int before = Occurrences(ann->logs->text, kDetected);
    // The ship starts 30 units off, inside the range of 40, and stays in reach for the whole
    // second, so many steps of one pursuit must add just one line.
    battle.RunSeconds(1);
    EXPECT_EQ(Occurrences(ann->logs->text, kDetected) - before, 1);
    // At 300 units the ship is lost. That step has to clear SendDetectedLog as well as
    // isFollowing, since the cleared flag is what lets the next pursuit announce itself.
    battle.Place(0, kQuiet + Vec3(0, 0, 300), kQuiet + Vec3(0, 0, 500));
    battle.Step();
    EXPECT_FALSE(m->isFollowing);
    EXPECT_FALSE(m->SendDetectedLog);
    EXPECT_EQ(m->gameObject().GetComponent<Animator>()->currentClip(), Monster::IDLE);
    // Placed relative to the monster, which has left its spawn point during the chase; 30 units
    // from where it is now is again within 40.
    battle.Place(0, m->transform().position() + Vec3(0, 0, 30), kQuiet + Vec3(0, 0, 500));
    battle.RunSeconds(0.5);
    EXPECT_EQ(Occurrences(ann->logs->text, kDetected) - before, 2);
}

// Targets are found by the "Player" tag, so bare tagged objects can stand in for ships. Both
// decoys are exactly 10 units away, which leaves the order in which they are found to decide.
TEST(MonsterPursuit, ATieGoesToTheFirstShipFoundAndWithoutPlayersItStaysIdle) {
    Battle battle(1);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ann, nullptr);
    battle.Place(0, kQuiet + Vec3(0, 0, 1000), kQuiet + Vec3(0, 0, 1500));
    // Without its tag Ann's ship is no candidate, so once the decoys are destroyed
    // closestSpaceship can become null.
    ann->gameObject().SetTag("Untagged");
    Scene& scene = battle.runtime(0).scene();
    GameObject& first = scene.CreateObject("DecoyFirst");
    first.SetTag("Player");
    first.transform().SetPosition(kQuiet + Vec3(10, 0, 0));
    GameObject& second = scene.CreateObject("DecoySecond");
    second.SetTag("Player");
    second.transform().SetPosition(kQuiet + Vec3(-10, 0, 0));
    Monster* m = SpawnMonster(battle, 0, "StoneMonsterLvl1", kQuiet);
    ASSERT_NE(m, nullptr);
    m->detectionRange = 40;
    battle.Step();
    EXPECT_EQ(m->closestSpaceship.Get(), &first);
    EXPECT_TRUE(m->isFollowing);

    scene.Destroy(first);
    scene.Destroy(second);
    // This step lets the monster notice that its targets are gone. Its position is read only
    // afterwards, because it must then hold still exactly, not just nearly.
    battle.Step();
    const Vec3 at = m->transform().position();
    battle.RunSeconds(1);
    EXPECT_EQ(m->closestSpaceship.Get(), nullptr);
    EXPECT_FALSE(m->isFollowing);
    EXPECT_EQ(m->transform().position(), at);
    EXPECT_EQ(m->gameObject().GetComponent<Animator>()->currentClip(), Monster::IDLE);
}

TEST(MonsterAttack, FirstShotWhenGameTimeReachesTheCooldownThenACooldownApart) {
    Battle battle(1);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    battle.Place(0, kQuiet + Vec3(0, 0, 30), kQuiet + Vec3(0, 0, 500));
    Monster* m = SpawnMonster(battle, 0, "StoneMonsterLvl1", kQuiet);
    ASSERT_NE(m, nullptr);
    // The ship is 30 units away and the monster only draws closer, so it stays in range throughout
    // and the cooldown alone sets the time of each shot.
    m->detectionRange = m->attackRange = 60;
    // The last attack counts from game time 0, so the first comes once the time reaches this.
    const float cooldown = std::ceil(static_cast<float>(battle.world().now())) + 1.0f;
    // Rounding up and adding one puts the first shot at least a second ahead of now. At time 0.4
    // the cooldown becomes 2, so shots are due at about 2, 4 and 6, within the 8 seconds allowed
    // below.
    m->attackCooldown = cooldown;
    std::vector<double> at;
    int seen = battle.logs(0).Count("StoneMonster is attacking the spaceship!");
    // The condition doubles as a recorder: whenever the attack count has risen since the last
    // check, it notes the current time. The run ends at the third shot.
    battle.RunUntil(
        [&] {
            const int n = battle.logs(0).Count("StoneMonster is attacking the spaceship!");
            if (n > seen) at.push_back(battle.world().now());
            seen = n;
            return at.size() >= 3;
        },
        4 * cooldown);
    ASSERT_EQ(at.size(), 3u);
    // A shot may come slightly late, since time advances in steps, but not early. With a cooldown
    // of 2 the first must fall between 2 and 2.021.
    EXPECT_GE(at[0], cooldown - 1e-6);
    EXPECT_LT(at[0], cooldown + 0.021);
    for (int i = 1; i < 3; ++i) {
        EXPECT_GE(at[i] - at[i - 1], cooldown - 1e-3);
        EXPECT_LT(at[i] - at[i - 1], cooldown + 0.021);
    }
}

TEST(MonsterKinds, LevelOneNumbers) {
    struct Case {
        const char* name;
        float health, maxHealth, speed, boltSpeed, boltScale;
        const char* shooter;
        int coins;
    };
    // The two kinds share a maximum of 110, but the spaceship kind starts at 100, so its health
    // bar begins at 100/110, about 0.91, rather than full.
    const Case cases[] = {
        {"StoneMonsterLvl1", 110, 110, 4.5f, 52, 2, "Stone Monster LVL1", 2},
        {"SpaceshipMonsterLvl1", 100, 110, 4.5f, 110, 1, "Spaceship Monster Lv 1", 1},
    };
    Battle battle(1);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        battle.Place(0, kQuiet + Vec3(0, 0, 40), kQuiet + Vec3(0, 0, 500));
        Monster* m = SpawnMonster(battle, 0, c.name, kQuiet);
        ASSERT_NE(m, nullptr);
        m->detectionRange = 60;
        // With no attack range the monster only flies, so the speed can be measured before a bolt
        // exists. The ship is 40 units off, too far to be reached at 4.5 units a second.
        m->attackRange = 0;
        battle.Step();
        EXPECT_FLOAT_EQ(m->health, c.health);
        EXPECT_FLOAT_EQ(m->MaxHealth, c.maxHealth);
        EXPECT_FLOAT_EQ(m->healthBarFill->fillAmount(), c.health / c.maxHealth);
        EXPECT_EQ(m->nameText->text, m->monsterName);
        EXPECT_EQ(m->healthText->text, c.health == 110 ? "110.0" : "100.0");

        const Vec3 from = m->transform().position();
        battle.RunSeconds(1);
        EXPECT_NEAR(Distance(m->transform().position(), from), c.speed, 0.01f);

        m->attackRange = 60;
        // Puts the last attack far in the past so that the very next step fires, and the single
        // bolt is examined right after leaving the barrel.
        m->lastAttackTime = -100;
        battle.Step();
        auto bolts = BoltsOf(battle, 0, c.shooter);
        ASSERT_EQ(bolts.size(), 1u);
        EXPECT_FLOAT_EQ(bolts[0]->damage, 5);
        EXPECT_NEAR(Magnitude(bolts[0]->GetComponent<Rigidbody>()->velocity()), c.boltSpeed, 0.01f);
        EXPECT_FLOAT_EQ(bolts[0]->transform().localScale().x, c.boltScale);

        const auto coins = Live<Coin>(battle, 0).size();
        // TakeDamage returns true when the hit leaves the monster dead. Its coins are counted one
        // step later, against the number lying around just before.
        EXPECT_TRUE(m->TakeDamage(1000, "Test"));
        battle.Step();
        EXPECT_EQ(Live<Coin>(battle, 0).size() - coins, static_cast<std::size_t>(c.coins));
        // A dead monster stays for one second; waiting a little longer clears it away before the
        // next case spawns at the same place.
        battle.RunSeconds(1.1);
    }
}

TEST(MonsterKinds, CoinsFollowTheLevelAndClipsPlayOnlyUpToLevelTen) {
    struct Case {
        const char* name;
        int coins;
        bool clips;
    };
    // Stone monsters drop more with level, but not by a plain division: level 60 gives 12 and
    // level 100 gives 20, one per five levels, while level 25 gives 4. The spaceship kind drops
    // one at both levels listed.
    const Case cases[] = {{"StoneMonsterLvl5", 2, true},       {"StoneMonsterLvl10", 2, true},
                          {"StoneMonsterLvl25", 4, false},     {"StoneMonsterLvl60", 12, false},
                          {"StoneMonsterLvl100", 20, false},   {"SpaceshipMonsterLvl10", 1, true},
                          {"SpaceshipMonsterLvl100", 1, false}};
    Battle battle(1);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    battle.Place(0, kQuiet + Vec3(0, 0, 1500), kQuiet + Vec3(0, 0, 2000));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Monster* m = SpawnMonster(battle, 0, c.name, kQuiet);
        ASSERT_NE(m, nullptr);
        battle.Step();
        EXPECT_FALSE(m->TakeDamage(1, "Test"));
        // Above level ten the monsters have no Animator at all, so null is the expected answer
        // there and the clip checks must be guarded.
        Animator* anim = m->gameObject().GetComponent<Animator>();
        EXPECT_EQ(anim != nullptr, c.clips);
        if (anim) {
            EXPECT_EQ(anim->currentClip(), Monster::DAMAGE);
        }
        const auto coins = Live<Coin>(battle, 0).size();
        EXPECT_TRUE(m->TakeDamage(1e6f, "Test"));
        battle.Step();
        EXPECT_EQ(Live<Coin>(battle, 0).size() - coins, static_cast<std::size_t>(c.coins));
        if (anim) {
            EXPECT_EQ(anim->currentClip(), Monster::DEATH);
        }
        battle.RunSeconds(1.1);
    }
}

TEST(MonsterDeath, EveryDeathDropsCoinsAndTheMonsterGoesOneSecondAfterTheFirst) {
    Battle battle(2);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    battle.Place(0, kQuiet + Vec3(0, 0, 1000), kQuiet + Vec3(0, 0, 1500));
    // Bo waits near the monsters (beyond their sight), so their coins reach his peer.
    battle.Place(1, kQuiet + Vec3(40, 0, -120), kQuiet + Vec3(40, 0, -500));
    Monster* m = SpawnMonster(battle, 0, "StoneMonsterLvl1", kQuiet);
    ASSERT_NE(m, nullptr);
    // The id outlives the monster and is the same on both peers, whereas m points to peer 0's copy
    // and dangles once that is removed. Later lookups therefore go by id.
    const NetworkId id = m->Object()->Id();
    ASSERT_TRUE(battle.RunUntil([&] { return MonsterById(battle, 1, id) != nullptr; }, 2));
    battle.RunSeconds(0.2);
    const auto coins0 = Live<Coin>(battle, 0).size(), coins1 = Live<Coin>(battle, 1).size();

    EXPECT_TRUE(m->TakeDamage(500, "Test"));
    const double diedAt = battle.world().now();
    battle.RunSeconds(0.5);
    EXPECT_LE(MonsterById(battle, 1, id)->health, 0.0f);
    // This hit comes half a second after the first death and drops two more coins, making four. If
    // it restarted the removal timer, the monster would go at about 1.5 seconds and miss the 1.0
    // checked below.
    EXPECT_TRUE(m->TakeDamage(5, "Test"));  // still dying: another death
    battle.RunSeconds(0.2);
    EXPECT_EQ(Live<Coin>(battle, 0).size() - coins0, 4u);
    EXPECT_EQ(Live<Coin>(battle, 1).size() - coins1, 4u);

    ASSERT_TRUE(battle.RunUntil([&] { return MonsterById(battle, 0, id) == nullptr; }, 1));
    EXPECT_NEAR(battle.world().now() - diedAt, 1.0, 0.03);
    EXPECT_TRUE(battle.RunUntil([&] { return MonsterById(battle, 1, id) == nullptr; }, 0.5));
    // The second death's own removal falls due about 1.5 seconds after the first death; this wait
    // runs past it, to about 1.6, so a complaint would already be in the log.
    battle.RunSeconds(0.6);  // the second removal finds nothing left to remove
    EXPECT_FALSE(battle.logs(0).Contains("Despawn of")) << battle.logs(0).Text();
    // The bolt-free kill wrote nothing into a ship's log.
    EXPECT_EQ(battle.ShipOf(0, 0)->logs->text.find("monster"), std::string::npos);
}

TEST(MonsterCombat, ShipBoltsHurtMonstersAndMonsterBoltsHurtShipsWithTheirLines) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ann, nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    battle.Place(1, kQuiet + Vec3(0, 0, -1500), kQuiet + Vec3(0, 0, -2000));
    // Ann, on the master's peer, faces a monster 30 units ahead.
    battle.Place(0, kQuiet - Vec3(0, 0, 30), kQuiet);
    Monster* m = SpawnMonster(battle, 0, "StoneMonsterLvl1", kQuiet);
    ASSERT_NE(m, nullptr);
    m->detectionRange = m->attackRange = 0;  // it keeps still until told otherwise
    battle.RunSeconds(0.3);
    const float before = m->health;
    // A short press of the fire key sends a real bolt from Ann's ship, so the damage passes
    // through the collision and not through a direct TakeDamage call.
    battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 0.03);
    ASSERT_TRUE(battle.RunUntil([&] { return m->health < before; }, 2));
    const float dealt = before - m->health;
    EXPECT_GE(dealt, 11.0f);
    EXPECT_LE(dealt, 20.0f);
    EXPECT_NE(ann->logs->text.find(" \r\n Stone Monster Lv 1 Take "), std::string::npos)
        << ann->logs->text;
    // Gives the new health time to travel to peer 1. At most 20 of 110 is gone, so the monster is
    // alive and its copy there can be read.
    battle.RunSeconds(0.3);
    EXPECT_FLOAT_EQ(CopyOn(battle, 1, *m)->health, m->health);  // the master's value everywhere

    // The monster fires back: Ann takes the hit under the bolt's shooter name, and no ship
    // bears that name, so no "Hitted by" line.
    m->detectionRange = m->attackRange = 60;
    m->lastAttackTime = -100;
    const float health = ann->health;
    ASSERT_TRUE(battle.RunUntil([&] { return ann->health < health; }, 3));
    EXPECT_NE(ann->logs->text.find("Damage Taken from Stone Monster LVL1 Dealt "),
              std::string::npos);
    EXPECT_EQ(ann->logs->text.find("Hitted by"), std::string::npos);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// Coins nobody collects are retired oldest first past the cap, on every peer.
TEST(MonsterDeath, UncollectedCoinsPastTheCapGoOldestFirstEverywhere) {
    Battle battle(2);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    battle.Place(0, kQuiet + Vec3(0, 0, 1000), kQuiet + Vec3(0, 0, 1500));
    // Bo waits near the monsters (beyond their sight), so their coins reach his peer.
    battle.Place(1, kQuiet + Vec3(40, 0, -120), kQuiet + Vec3(40, 0, -500));
    battle.RunSeconds(0.2);
    std::vector<Coin*> first;
    for (int i = 0; i < 3; ++i) {
        // The monsters stand at x = 0, 40 and 80, which keeps Bo, at x = 40 and 120 units back,
        // between 120 and 127 units from each of them.
        Monster* m = SpawnMonster(battle, 0, "StoneMonsterLvl1", kQuiet + Vec3(40.0f * i, 0, 0));
        ASSERT_NE(m, nullptr);
        // The cap is a field of the monster, so each one needs it set before it dies. Live coins
        // then go from 2, to 4 cut to 3, to 5 cut to 3; the last three are one from the second
        // death and two from the third.
        m->maxLiveCoins = 3;
        battle.RunSeconds(0.2);
        EXPECT_TRUE(m->TakeDamage(500, "Test"));  // two coins a death at level 1
        battle.RunSeconds(1.5);
        // Taken while only the first death has happened, so it holds that death's two coins and
        // any that lay there before.
        if (i == 0) first = Live<Coin>(battle, 0);
    }
    battle.RunSeconds(0.5);
    for (int peer = 0; peer < 2; ++peer) {
        SCOPED_TRACE("peer " + std::to_string(peer));
        EXPECT_EQ(Live<Coin>(battle, peer).size(), 3u);
    }
    // The first death's coins (and any older) were the oldest: they are the ones gone.
    const std::vector<Coin*> now = Live<Coin>(battle, 0);
    // The remembered pointers may refer to destroyed coins by now, so they are only compared with
    // the live ones and never followed.
    for (Coin* c : first)
        if (std::find(now.begin(), now.end(), c) != now.end())
            ADD_FAILURE() << "an old coin stayed";
}

}  // namespace
}  // namespace orv::test
