// Laser fire, bolts, damage, death and rewards, across peers.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

#include "BattleFixture.hpp"
#include "content/bots/BotPilot.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Text.hpp"
#include "game/weapons/Laser.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

// A place high above the origin, used where a stray ship or rock in the line of fire would spoil a
// count of shots or damage.
const Vec3 kFarAway{0, 2000, 0};

// Bolts already marked for destruction are skipped, since the scene can still find them for a
// while and a removed bolt would then count as live.
std::vector<Laser*> Bolts(Battle& battle, int peer) {
    std::vector<Laser*> out;
    for (Laser* l : battle.runtime(peer).scene().FindObjectsOfType<Laser>()) {
        if (!l->gameObject().IsDestroying()) out.push_back(l);
    }
    return out;
}

// Amounts shown with one decimal after `marker` in a text, in order.
std::vector<float> Amounts(const std::string& text, const std::string& marker) {
    // Lets tests read amounts that contain a random part. "Bo Take 12.5 " with the marker "Bo
    // Take" gives 12.5, while "12.50" and "12" are passed over, so the number of results also
    // checks the format.
    std::vector<float> out;
    for (auto at = text.find(marker + " "); at != std::string::npos;
         at = text.find(marker + " ", at + 1)) {
        // Twelve characters are enough for an amount; the conversion stops at the first character
        // that is no part of the number, so what follows does no harm.
        const std::string number = text.substr(at + marker.size() + 1, 12);
        const auto dot = number.find('.');
        // One decimal exactly: digits, a point, one digit, then no further digit.
        if (dot == std::string::npos || dot == 0 || dot + 1 >= number.size() ||
            !std::isdigit(number[dot + 1]) ||
            (dot + 2 < number.size() && std::isdigit(number[dot + 2])))
            continue;
        out.push_back(std::strtof(number.c_str(), nullptr));
    }
    return out;
}

// Three shots in 25 s mean a reload between about 8.3 and 12.5 s. The energy falls by 1 for each
// shot and by 0.1 a second besides: 3 + 2.5 = 5.5.
TEST(LaserFire, HoldingFireShootsOncePerReloadAndCostsOneEnergyAShot) {
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    battle.Place(0, kFarAway, kFarAway + Vec3(0, 0, 100));
    const float energy = ship->energy;
    battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 25.0);
    battle.RunSeconds(25.0);
    EXPECT_EQ(battle.logs(0).Count("Laser set with damage: 10, Shooter: Ann"), 3);
    EXPECT_NEAR(energy - ship->energy, 3.0f + 25.0f * 0.1f, 0.05f);
    EXPECT_EQ(ship->Fire->playCount(), 3);
    // The key is still held after the third shot, so the reload text must be showing.
    EXPECT_NE(ship->RelodingTimeCool->text.find("<color=red>Reloading : "), std::string::npos);
}

TEST(LaserFire, EachShotSoundsOnceOnEveryPeer) {
    // Every peer runs the call on its copy of the ship; only the pilot's copy counts its
    // reload down, so a call per held step would sound on every other copy every step.
    Battle battle(3);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(2, {"Cy", 0, 1}), nullptr);
    ASSERT_NE(ann, nullptr);
    battle.Place(0, kFarAway, kFarAway + Vec3(0, 0, 100));  // facing away from the others
    battle.RunSeconds(0.5);
    battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 25.0);
    // Half a second more than the key is held, so calls still on their way reach the other peers
    // before the sounds are counted.
    battle.RunSeconds(25.5);
    for (int peer = 0; peer < 3; ++peer) {
        SCOPED_TRACE("peer " + std::to_string(peer));
        SpaceshipController* copy = battle.ShipOf(peer, 0);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->Fire->playCount(), 3);
    }
}

// Levels 1, 20, 60 and 100 each have their own bolt. Level 7 has none and falls back to
// leaserBolt1.
TEST(LaserFire, BoltTemplateFollowsTheLevel) {
    const std::pair<float, const char*> cases[] = {{1, "leaserBolt1"},
                                                   {20, "leaserBolt20"},
                                                   {60, "leaserBolt60"},
                                                   {100, "leaserBolt100"},
                                                   {7, "leaserBolt1"}};
    for (auto [level, bolt] : cases) {
        Battle battle(1);
        SpaceshipController* ship = battle.Join(0, {"Ann", 0, level});
        ASSERT_NE(ship, nullptr);
        battle.Place(0, kFarAway, kFarAway + Vec3(0, 0, 100));
        battle.RunSeconds(0.2);  // the relay learns where the ship now is
        battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 0.05);
        battle.RunSeconds(0.1);
        auto bolts = Bolts(battle, 0);
        // Stops the test here on a wrong count, because the first element is read next.
        ASSERT_EQ(bolts.size(), 1u) << "level " << level;
        EXPECT_EQ(bolts[0]->gameObject().templateName(), bolt);
        // Launched along the muzzle at the ship's laser speed.
        EXPECT_NEAR(Magnitude(bolts[0]->GetComponent<Rigidbody>()->velocity()), ship->laserSpeed,
                    0.01f);
    }
}

// The reload level shortens the reload: at 100 nothing is left, and at 110 it is -1 s. Zero counts
// as ready again in the very next step, but a negative value does not.
TEST(LaserFire, ZeroReloadFiresEveryStepAndNegativeReloadFiresOnce) {
    {
        Battle battle(1);
        SpaceshipController* ship =
            battle.Join(0, {"Ann", 0, 1, {{ProfileKeys::kReloadLevel, 100}}});
        ASSERT_NE(ship, nullptr);
        battle.Place(0, kFarAway, kFarAway + Vec3(0, 0, 100));
        // Ten steps of 0.02 s, plus a millisecond so that the release does not fall on a step
        // boundary and change the count.
        battle.input(0).HoldKey(Key::F, battle.world().now(),
                                battle.world().now() + 10 * 0.02 + 0.001);
        // Runs on past the release, so the count also shows that firing stops with the key.
        battle.RunSeconds(0.5);
        EXPECT_EQ(battle.logs(0).Count("Laser set with damage"), 10);
    }
    {
        Battle battle(1);
        SpaceshipController* ship =
            battle.Join(0, {"Ann", 0, 1, {{ProfileKeys::kReloadLevel, 110}}});
        ASSERT_NE(ship, nullptr);
        battle.Place(0, kFarAway, kFarAway + Vec3(0, 0, 100));
        battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 5);
        battle.RunSeconds(5);
        EXPECT_EQ(battle.logs(0).Count("Laser set with damage"), 1);
        // Five seconds later the cooldown is still exactly -1: it is not counted on, and the ship
        // never becomes ready again although the key is held.
        EXPECT_FLOAT_EQ(ship->cooldown, -1.0f);
        EXPECT_EQ(ship->RelodingTimeCool->text, "<color=red>Reloading : -1.0 s</color>");
    }
}

// Pad and key are two ways to the same shot. Both go down at the same time and a single step is
// run, so the reload started by one must already hold back the other.
TEST(LaserFire, PadFireAndKeyInTheSameStepFireOnce) {
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    battle.Place(0, kFarAway, kFarAway + Vec3(0, 0, 100));
    const double t = battle.world().now();
    // This point lies within the pad's standard fire region.
    battle.input(0).Pointer(t, {2200, 250});
    battle.input(0).Button(t, 0, true);
    battle.input(0).KeyDown(t, Key::F);
    battle.Step();
    EXPECT_EQ(battle.logs(0).Count("Laser set with damage"), 1);
    EXPECT_EQ(Bolts(battle, 0).size(), 1u);
}

// Ann at the origin of a quiet corner, facing Bo 30 units ahead.
struct Duel {
    // The two pointers are each pilot's own copy, on the peer that owns its health. Use ShipOf for
    // the copy the other peer sees.
    Battle battle{2};
    SpaceshipController* ann = nullptr;
    SpaceshipController* bo = nullptr;
    explicit Duel(Pilot annPilot = {"Ann", 0, 1}, Pilot boPilot = {"Bo", 0, 1}) {
        ann = battle.Join(0, annPilot);
        bo = battle.Join(1, boPilot);
        // GoogleTest's ASSERT macros cannot be used in a constructor, so a failed join leaves a
        // null pointer and each test using a duel checks both first.
        if (!ann || !bo) return;
        battle.Place(0, kFarAway, kFarAway + Vec3(0, 0, 30));
        // Bo looks away from Ann, along the path of her bolts.
        battle.Place(1, kFarAway + Vec3(0, 0, 30), kFarAway + Vec3(0, 0, 60));
        battle.RunSeconds(0.5);  // both peers see both where they were put
    }
    // Only schedules the key; the shot happens once the caller runs the battle. The reload is far
    // longer than the hold, so one call gives one shot.
    void FireOnce() {
        battle.input(0).HoldKey(Key::F, battle.world().now(),
                                battle.world().now() + 0.03);  // held for one step
    }
};

// The hit is worked out on both peers with different results: the victim's peer changes the health
// that counts, and the shooter's peer writes the lines that need the shooter's ship.
TEST(LaserBolt, HitsTheVictimAndWritesBothLogsWithTheirSounds) {
    Duel duel;
    ASSERT_TRUE(duel.ann && duel.bo);
    // Bo's ship as Ann's peer has it, whose log and health are checked beside those of the
    // original.
    SpaceshipController* boOnAnn = duel.battle.ShipOf(0, 1);
    ASSERT_NE(boOnAnn, nullptr);
    const float before = duel.bo->health;
    duel.FireOnce();
    // The bolt needs about 0.6 s for the 30 units, so three seconds is only an upper limit.
    ASSERT_TRUE(duel.battle.RunUntil([&] { return duel.bo->health < before; }, 3));
    // Leaves time for the owner's health to reach Ann's peer and for the bolt's last half second
    // to pass.
    duel.battle.RunSeconds(1);
    // Damage on the victim's own peer, which owns its health: the bolt's 10 plus 1 to 10.
    const float dealt = before - duel.bo->health;
    EXPECT_GE(dealt, 11.0f);
    EXPECT_LE(dealt, 20.0f);
    EXPECT_TRUE(duel.battle.logs(1).Contains("TakeDamage called: "));
    EXPECT_NE(duel.bo->logs->text.find(" \r\n <color=red>Damage Taken from Ann Dealt "),
              std::string::npos);
    // The shooter's peer finds the shooter by name: both lines are written there.
    const auto shooterAmounts = Amounts(duel.ann->logs->text, "Bo Take");
    // One amount means one hit. It is held to the range only and not to the damage dealt, as
    // nothing here requires both peers to show the same bonus.
    ASSERT_EQ(shooterAmounts.size(), 1u) << duel.ann->logs->text;
    EXPECT_GE(shooterAmounts[0], 11.0f);
    EXPECT_LE(shooterAmounts[0], 20.0f);
    EXPECT_NE(boOnAnn->logs->text.find(" \r\n  Our Spaceship Hitted by Ann Deal "),
              std::string::npos);
    EXPECT_EQ(duel.ann->WeHitTheTarget->playCount(), 1);
    // On the victim's peer nobody bears the shooter's name.
    EXPECT_TRUE(duel.battle.logs(1).Contains("not found"));
    // Every peer settles on the owner's health.
    EXPECT_FLOAT_EQ(boOnAnn->health, duel.bo->health);
    // The bolt is removed half a second after the hit, on both peers.
    EXPECT_TRUE(Bolts(duel.battle, 0).empty());
    EXPECT_TRUE(Bolts(duel.battle, 1).empty());
}

// The scene a dead pilot returns to depends on the name, with letter case: "GuestBo" goes to scene
// 0 and "guestbo" to scene 1.
TEST(LaserBolt, AKillWritesTheDestroyLinesAndTheVictimLeavesAfterFourSeconds) {
    struct Case {
        const char* name;
        int lobby;
    };
    for (const Case c : {Case{"GuestBo", 0}, Case{"guestbo", 1}}) {
        SCOPED_TRACE(c.name);
        // Bo's ship starts with 110 health, so a single hit is certain to kill.
        Duel duel({"Ann", 2, 20}, {c.name, 0, 1});  // a Yamato 20 hits for 400 and more
        ASSERT_TRUE(duel.ann && duel.bo);
        duel.FireOnce();
        ASSERT_TRUE(duel.battle.RunUntil([&] { return duel.bo->health <= 0.0f; }, 3));
        // Taken before the extra step, so the four seconds are measured from the kill itself.
        const double killedAt = duel.battle.world().now();
        duel.battle.Step();
        EXPECT_NE(duel.ann->logs->text.find(std::string(" \r\n ") + c.name + " Spaceship Destroy "),
                  std::string::npos)
            << duel.ann->logs->text;
        // At least one, not exactly one: more than one line about the destruction may play this
        // sound.
        EXPECT_GE(duel.ann->TargetDestroy->playCount(), 1);
        EXPECT_NE(
            duel.bo->logs->text.find(std::string(" \r\n ") + c.name + " has been destroyed by Ann"),
            std::string::npos);
        EXPECT_TRUE(duel.bo->gameOver->activeSelf());
        // The limit lies well above the expected four seconds, so a late exit is reported by the
        // time check below and not as a timeout.
        ASSERT_TRUE(duel.battle.RunUntil(
            [&] { return duel.battle.runtime(1).scene().buildIndex() != 2; }, 6));
        EXPECT_NEAR(duel.battle.world().now() - killedAt, 4.0, 0.1);
        EXPECT_EQ(duel.battle.runtime(1).scene().buildIndex(), c.lobby);
        // The shooter stays; the victim's ship is gone there too.
        duel.battle.RunSeconds(0.5);
        EXPECT_EQ(duel.battle.runtime(0).scene().buildIndex(), 2);
        EXPECT_EQ(duel.battle.ShipOf(0, 1), nullptr);
    }
}

// Sparing goes by name and not by owner. A pilot's ship has the pilot's name only on its own peer,
// so the same overlap has different results on the two peers.
TEST(LaserBolt, SparesItsShooterOnlyWhereTheShipBearsTheShootersName) {
    Duel duel;
    ASSERT_TRUE(duel.ann && duel.bo);
    // A bolt of Ann's placed inside Ann's own ship, on both peers.
    Session* annSession = duel.battle.runtime(0).Service<Session>();
    NetworkObject* bolt = annSession->Spawn("leaserBolt1", duel.ann->transform().position(),
                                            QuatIdentity(), annSession->LocalPlayer());
    ASSERT_NE(bolt, nullptr);
    // This bolt did not come from a ship's fire, so its damage and shooter have to be given by
    // hand; the name is what the collision compares.
    bolt->gameObject().GetComponent<Laser>()->SetDamage(10, "Ann");
    const float annHealth = duel.ann->health;
    duel.battle.RunSeconds(0.3);
    EXPECT_FLOAT_EQ(duel.ann->health, annHealth);  // spared on Ann's peer, which owns Ann's health
    EXPECT_FALSE(duel.battle.logs(0).Contains("TakeDamage called: "));
    // On Bo's peer Ann's ship bears its template name: that copy takes the hit locally.
    EXPECT_TRUE(duel.battle.logs(1).Contains("from Ann"));
}

TEST(LaserBolt, EveryHitAddsABonusOfOneToTen) {
    // Hundreds of hits of a bolt with no damage of its own: every bonus lies in [1, 10] and
    // the bonuses reach close to both ends, so a narrowed or shifted range cannot pass.
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    battle.Place(0, kFarAway, kFarAway + Vec3(0, 0, 100));
    Session* session = battle.runtime(0).Service<Session>();
    // Placed 500 units above the ship, so the only hits are those the loop makes by calling the
    // collision directly.
    NetworkObject* bolt = session->Spawn("leaserBolt1", kFarAway + Vec3(0, 500, 0), QuatIdentity(),
                                         session->LocalPlayer());
    ASSERT_NE(bolt, nullptr);
    Laser* laser = bolt->gameObject().GetComponent<Laser>();
    // With no damage of its own, the bolt takes off exactly the bonus. The name must differ from
    // the ship's, or the ship would be spared.
    laser->SetDamage(0, "Rex");
    // 400 hits of at most 10 take 4000, so the health never gets near zero, where the clamp would
    // cut a bonus short. The maximum is raised along with it.
    ship->MaxHealth = 5000;
    ship->health = 5000;
    float lowest = 100, highest = -100;
    for (int i = 0; i < 400; ++i) {
        const float before = ship->health;
        laser->HandleCollision(ship->gameObject());
        const float bonus = before - ship->health;
        // Near 5000 neighbouring floats lie about 0.0005 apart, so the difference of two healths
        // needs this small tolerance.
        ASSERT_GE(bonus, 1.0f - 1e-3f) << "hit " << i;
        ASSERT_LE(bonus, 10.0f + 1e-3f) << "hit " << i;
        lowest = std::min(lowest, bonus);
        highest = std::max(highest, bonus);
    }
    // If the bonuses are spread evenly, one misses the lowest half unit with a chance of 17 in 18;
    // 400 in a row do so about once in ten thousand million runs.
    EXPECT_LT(lowest, 1.5f);
    EXPECT_GT(highest, 9.5f);
}

// Only ships stop a bolt. At about 50 units a second it flies some 75 in 1.5 s, from 40 before the
// rock to about 35 beyond it.
TEST(LaserBolt, SceneryDoesNotStopIt) {
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    GameObject* rock = battle.runtime(0).scene().Find("Asteroid0");
    ASSERT_NE(rock, nullptr);
    const Vec3 target = rock->transform().position();
    battle.Place(0, target - Vec3(0, 0, 40), target);
    battle.RunSeconds(0.2);  // the relay learns where the ship now is
    battle.input(0).HoldKey(Key::F, battle.world().now(),
                            battle.world().now() + 0.03);  // held for one step
    battle.RunSeconds(1.5);                                // through the rock and beyond
    auto bolts = Bolts(battle, 0);
    // The bolt must still be there: a hit would have removed it half a second later.
    ASSERT_EQ(bolts.size(), 1u);
    EXPECT_GT(bolts[0]->transform().position().z, target.z + 20);
    EXPECT_FALSE(battle.logs(0).Contains("TakeDamage called"));
}

// Damage and the lines about it are separate. The victim's own log names whoever the bolt names,
// while the other lines need a ship of that name and are left out without one.
TEST(LaserBolt, AShooterNameNoShipBearsStillDamagesButWritesNoLines) {
    Duel duel;
    ASSERT_TRUE(duel.ann && duel.bo);
    Session* boSession = duel.battle.runtime(1).Service<Session>();
    // Spawned by Bo's session right inside Bo's ship, so the hit follows at once on the peer that
    // owns his health.
    NetworkObject* bolt = boSession->Spawn("leaserBolt1", duel.bo->transform().position(),
                                           QuatIdentity(), boSession->LocalPlayer());
    ASSERT_NE(bolt, nullptr);
    bolt->gameObject().GetComponent<Laser>()->SetDamage(10, "Stone Monster 3");
    const float before = duel.bo->health;
    duel.battle.RunSeconds(0.2);
    EXPECT_LT(duel.bo->health, before);
    EXPECT_TRUE(
        duel.battle.logs(1).Contains("Shooter's object named \"Stone Monster 3\" not found!"));
    EXPECT_EQ(duel.bo->logs->text.find("Hitted by"), std::string::npos);
    EXPECT_NE(duel.bo->logs->text.find("Damage Taken from Stone Monster 3"), std::string::npos);
}

// After its first hit a bolt flies on for half a second, about 25 units, and can hit again. Cy is
// 10 units behind Bo and so well within reach.
TEST(LaserBolt, HitsTwoShipsInItsLastHalfSecondAndIsDespawnedOnce) {
    Battle battle(3);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1});
    SpaceshipController* cy = battle.Join(2, {"Cy", 0, 1});
    ASSERT_TRUE(ann && bo && cy);
    battle.Place(0, kFarAway, kFarAway + Vec3(0, 0, 100));
    battle.Place(1, kFarAway + Vec3(0, 0, 20), kFarAway + Vec3(0, 0, 100));
    battle.Place(2, kFarAway + Vec3(0, 0, 30),
                 kFarAway + Vec3(0, 0, 100));  // 10 units (0.2 s) behind Bo
    battle.RunSeconds(0.5);
    const float boBefore = bo->health, cyBefore = cy->health;
    battle.input(0).HoldKey(Key::F, battle.world().now(),
                            battle.world().now() + 0.03);  // held for one step
    battle.RunSeconds(1.5);
    EXPECT_LT(bo->health, boBefore);
    EXPECT_LT(cy->health, cyBefore);
    // One line per victim: the bolt must not hit the same ship again while it passes through.
    EXPECT_EQ(Amounts(ann->logs->text, "Bo Take").size(), 1u);
    EXPECT_EQ(Amounts(ann->logs->text, "Cy Take").size(), 1u);
    for (int peer = 0; peer < 3; ++peer) {
        EXPECT_TRUE(Bolts(battle, peer).empty()) << "peer " << peer;
        // Two hits must still end in one despawn, so no peer's log may hold a refused request.
        EXPECT_FALSE(battle.logs(peer).Contains("refused")) << battle.logs(peer).Text();
    }
}

// The return value is true only for the hit that brings the health to zero. From 110, a hit of 25
// leaves 85, and 200 more stops at 0 and not at -115.
TEST(ShipDamage, ClampsAtZeroReturnsTheKillAndLeavesAfterTheSequence) {
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    EXPECT_FALSE(ship->TakeDamage(25, "Rex"));
    EXPECT_FLOAT_EQ(ship->health, 85);
    EXPECT_NE(ship->logs->text.find(" \r\n <color=red>Damage Taken from Rex Dealt 25.0</color>"),
              std::string::npos);
    EXPECT_TRUE(battle.logs(0).Contains("TakeDamage called: 25 from Rex"));
    EXPECT_TRUE(battle.logs(0).Contains("New health after damage: 85"));
    EXPECT_TRUE(ship->TakeDamage(200, "Rex"));
    EXPECT_FLOAT_EQ(ship->health, 0);
    EXPECT_NE(ship->logs->text.find(" \r\n Ann has been destroyed by Rex"), std::string::npos);
    EXPECT_FALSE(ship->TakeDamage(-500, "Medic"));  // a negative amount heals...
    EXPECT_FLOAT_EQ(ship->health, 110);             // ...up to the maximum
    // The ship was healed to full above, yet the pilot still leaves: the sequence started by the
    // kill is not called off by later health.
    ASSERT_TRUE(battle.RunUntil([&] { return battle.runtime(0).scene().buildIndex() != 2; }, 6));
    EXPECT_EQ(battle.runtime(0).scene().buildIndex(), 1);  // "Ann" is no guest: the hangar
}

// A pickup is heard by every peer, but the money is stored in a profile, so only the peer whose
// pilot flies the ship may add to it.
TEST(ShipRewards, CoinsAddTenToThirtyOnThePilotsPeerOnly) {
    Duel duel;
    ASSERT_TRUE(duel.ann && duel.bo);
    ProfileStore& annProfile = duel.battle.runtime(0).profile();
    ProfileStore& boProfile = duel.battle.runtime(1).profile();
    annProfile.SetFloat(ProfileKeys::kMoney, 100);
    // The ship's own count and the stored money start out equal, so the first difference measured
    // below is the reward alone.
    duel.ann->Coins = 100;
    boProfile.SetFloat(ProfileKeys::kMoney, 7);
    // The reward is random, so each of the twenty pickups is checked against the range by itself.
    for (int i = 0; i < 20; ++i) {
        const float before = annProfile.GetFloat(ProfileKeys::kMoney);
        duel.ann->AddCoins(1);
        const float reward = annProfile.GetFloat(ProfileKeys::kMoney) - before;
        EXPECT_GE(reward, 10.0f);
        EXPECT_LE(reward, 30.0f);
    }
    // Each pickup writes one line with its amount and plays one sound.
    EXPECT_EQ(Amounts(duel.ann->logs->text, "We Got").size(), 20u);
    EXPECT_EQ(duel.ann->CoinCollected->playCount(), 20);
    // Bo's peer hears of a pickup by Ann's ship: Bo's own coins stay.
    duel.battle.ShipOf(1, 0)->AddCoins(1);
    EXPECT_FLOAT_EQ(boProfile.GetFloat(ProfileKeys::kMoney), 7);
}

// The sounds are chosen by searching the text of the line, so changing the wording of a log line
// can change what is heard. "Destroy" and "destroyed" are looked for separately, with letter case,
// which is why the last case plays twice.
TEST(ShipLog, FeedbackSoundsFollowTheWordsOfTheLine) {
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ship, nullptr);
    struct Case {
        const char* line;
        int destroy, hit;
    };
    const Case cases[] = {{" \r\n Monster Detected Our Spaceship", 0, 0},
                          {" \r\n Bo Take 12.5 ", 0, 1},
                          {" \r\n Rock took 3.0 damage", 0, 1},
                          {" \r\n Bo Spaceship Destroy ", 1, 0},
                          {" \r\n  Our Spaceship Destroyed by Ann", 1, 0},
                          {" \r\n Destroy and destroyed", 2, 0}};
    for (const Case& c : cases) {
        // The counters keep growing on the same ship, so each case compares with the values from
        // just before it.
        const int destroy = ship->TargetDestroy->playCount(),
                  hit = ship->WeHitTheTarget->playCount();
        ship->AddLog(c.line);
        EXPECT_EQ(ship->TargetDestroy->playCount() - destroy, c.destroy) << c.line;
        EXPECT_EQ(ship->WeHitTheTarget->playCount() - hit, c.hit) << c.line;
    }
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

// A whole battle flown through the input interface alone, with no ship moved by the test.
TEST(BotPilot, TwoBotsFightUntilOneShipDies) {
    Battle battle(2);
    // Level 100 means no reload at all, so 95 leaves a short one and the fight ends within the
    // time limit.
    const Pilot::Values fast = {{ProfileKeys::kReloadLevel, 95}, {ProfileKeys::kSpeedLevel, 40}};
    ASSERT_NE(battle.Join(0, {"Ann", 2, 100, fast}), nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 2, 100, fast}), nullptr);
    BotPilot annBot(battle.runtime(0)), boBot(battle.runtime(1));
    // The runtimes are handed plain pointers, so the bots must stay alive as long as the battle is
    // run.
    battle.runtime(0).SetInputSource(&annBot);
    battle.runtime(1).SetInputSource(&boBot);
    const bool ended = battle.RunUntil(
        [&] {
            return battle.runtime(0).scene().buildIndex() != 2 ||
                   battle.runtime(1).scene().buildIndex() != 2;
        },
        120);
    ASSERT_TRUE(ended) << "no kill in 120 s";
    // Should both pilots leave in the same step, peer 0 is taken as the loser and the check of the
    // winner's scene below fails.
    const int loser = battle.runtime(0).scene().buildIndex() != 2 ? 0 : 1;
    const int winner = 1 - loser;
    // Neither name marks a guest, so the loser returns to scene 1.
    EXPECT_EQ(battle.runtime(loser).scene().buildIndex(), 1);
    EXPECT_EQ(battle.runtime(winner).scene().buildIndex(), 2);
    SpaceshipController* winnerShip = battle.ShipOf(winner, winner);
    ASSERT_NE(winnerShip, nullptr);
    EXPECT_NE(
        winnerShip->logs->text.find(std::string(loser == 0 ? "Ann" : "Bo") + " Spaceship Destroy "),
        std::string::npos)
        << winnerShip->logs->text;
}

}  // namespace
}  // namespace orv::test
