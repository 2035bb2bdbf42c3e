// The ships' missiles, beam and blast, in the running battle scene and across peers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "BattleFixture.hpp"
#include "TargetDummy.hpp"
#include "content/battle/TemplateNames.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/ui/Text.hpp"
#include "game/hud/RadarUI.hpp"
#include "game/monsters/Monster.hpp"
#include "game/ship/ShipCatalog.hpp"
#include "game/weapons/LaserForSerBigMagic.hpp"
#include "game/weapons/MilitaryMissile.hpp"
#include "game/weapons/NuclearExplosion.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "physics/Collider.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

// A corner of the battle space with nothing networked within radar range.
const Vec3 kQuiet{0, 6000, 0};

template <class T>
std::vector<T*> Live(Battle& battle, int peer) {
    std::vector<T*> out;
    for (T* c : battle.runtime(peer).scene().FindObjectsOfType<T>()) {
        if (!c->gameObject().IsDestroying()) out.push_back(c);
    }
    return out;
}

int LiveNamed(Battle& battle, int peer, std::string_view name) {
    int n = 0;
    for (GameObject* o : battle.runtime(peer).scene().objects()) {
        if (o->name() == name && !o->IsDestroying()) ++n;
    }
    return n;
}

// The numbers that follow `prefix` in the peer's log lines, in order.
std::vector<float> Numbers(Battle& battle, int peer, const std::string& prefix,
                           const std::string& suffix = "") {
    std::vector<float> out;
    for (const auto& e : battle.logs(peer).entries()) {
        const auto at = e.text.find(prefix);
        if (at == std::string::npos) continue;
        if (!suffix.empty() && e.text.find(suffix, at) == std::string::npos) continue;
        out.push_back(std::strtof(e.text.c_str() + at + prefix.size(), nullptr));
    }
    return out;
}

NetworkObject* SpawnAs(Battle& battle, int peer, std::string_view name, Vec3 at,
                       Quat rotation = QuatIdentity()) {
    Session* s = battle.runtime(peer).Service<Session>();
    return s ? s->Spawn(name, at, rotation, s->LocalPlayer()) : nullptr;
}

void Press(Battle& battle, int peer, Key key) {
    battle.input(peer).HoldKey(key, battle.world().now(), battle.world().now() + 0.03);
}

// One pilot in a quiet corner facing +Z, with a target dummy 200 units ahead.
struct Range {
    Battle battle{1};
    SpaceshipController* ship = nullptr;
    GameObject* target = nullptr;
    explicit Range(Pilot pilot, bool withTarget = true) {
        ship = battle.Join(0, pilot);
        if (!ship) return;
        battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
        if (withTarget)
            target = &MakeDummy(battle.runtime(0).scene(), "Drone", kQuiet + Vec3(0, 0, 200));
    }
};

TEST(SpecialWeapons, SalvoSizeFollowsTheLevelAndEachMissileAddsTheLaserDamage) {
    const std::pair<float, int> cases[] = {{1, 1},  {20, 2},   {40, 4}, {60, 6},
                                           {80, 8}, {100, 20}, {7, 1}};
    for (auto [level, count] : cases) {
        SCOPED_TRACE(level);
        EXPECT_EQ(MissileSalvoSize(level), count);
        Range range({"Ann", 1, level});
        ASSERT_TRUE(range.ship && range.target);
        const float energy = range.ship->energy;
        Press(range.battle, 0, Key::F);
        range.battle.Step();
        auto missiles = Live<MilitaryMissile>(range.battle, 0);
        ASSERT_EQ(static_cast<int>(missiles.size()), count);
        for (std::size_t i = 0; i < missiles.size(); ++i) {
            MilitaryMissile* m = missiles[i];
            EXPECT_FLOAT_EQ(m->damage, 10.0f + level * 10.0f);
            EXPECT_EQ(m->shooterName.get().str(), "Ann");
            EXPECT_EQ(m->target.Get(), range.target->GetComponent<NetworkObject>());
            for (std::size_t j = 0; j < i; ++j)  // every missile from its own launch point
                EXPECT_GT(Distance(m->transform().position(), missiles[j]->transform().position()),
                          1.0f);
        }
        EXPECT_FLOAT_EQ(range.ship->cooldown, range.ship->reloadTime);
        EXPECT_NEAR(energy - range.ship->energy, 1.0f, 0.01f);
    }
    // The worked example: a level 60 X-wing's missiles carry 10 + 600.
    Range sixty({"Ann", 1, 60});
    ASSERT_TRUE(sixty.ship);
    Press(sixty.battle, 0, Key::F);
    sixty.battle.Step();
    ASSERT_FALSE(Live<MilitaryMissile>(sixty.battle, 0).empty());
    EXPECT_FLOAT_EQ(Live<MilitaryMissile>(sixty.battle, 0)[0]->damage, 610.0f);
}

TEST(SpecialWeapons, ALevelOneHundredSalvoReachesATargetTwoHundredUnitsAhead) {
    // Twenty missiles from launch points a few units apart home on one point and cross on the
    // way; missiles of one shooter pass through each other, so every one of them arrives.
    Range range({"Ann", 1, 100});
    ASSERT_TRUE(range.ship && range.target);
    Press(range.battle, 0, Key::F);
    range.battle.Step();
    ASSERT_EQ(Live<MilitaryMissile>(range.battle, 0).size(), 20u);
    ASSERT_TRUE(range.battle.RunUntil(
        [&] { return Live<MilitaryMissile>(range.battle, 0).empty(); }, 10.0));
    const auto& hits = range.target->GetComponent<TargetDummy>()->hits;
    // Each missile strikes its target several times in the tenth of a second before its end.
    EXPECT_GE(hits.size(), 20u * 3u) << range.battle.logs(0).Text();
    for (const auto& hit : hits) EXPECT_EQ(hit.shooter, "Ann");
    EXPECT_FALSE(range.battle.logs(0).Contains("not spawned")) << range.battle.logs(0).Text();
    EXPECT_FALSE(range.battle.logs(0).Contains("Refused remote call"));
}

TEST(SpecialWeapons, HeavyMissileCarriesLaserDamagePlusFiveThousand) {
    Range range({"Ann", 2, 100});
    ASSERT_TRUE(range.ship);
    EXPECT_FLOAT_EQ(range.ship->laserDamage, 2000.0f);
    const float energy = range.ship->energy;
    Press(range.battle, 0, Key::Z);
    range.battle.Step();
    auto missiles = Live<MilitaryMissile>(range.battle, 0);
    ASSERT_EQ(missiles.size(), 1u);
    EXPECT_EQ(missiles[0]->gameObject().templateName(), Templates::kHeavyMissile);
    EXPECT_FLOAT_EQ(missiles[0]->damage, 7000.0f);
    EXPECT_EQ(missiles[0]->ExplTemplate.name, Templates::kNuclearBlast);
    EXPECT_NEAR(energy, range.ship->energy, 0.01f);  // this weapon costs no energy
    // At level 100 the special reload counts down and shows.
    EXPECT_FLOAT_EQ(range.ship->cooldownSkill, range.ship->reloadTimeS - 0.0f);
    range.battle.RunSeconds(1.0);
    EXPECT_LT(range.ship->cooldownSkill, range.ship->reloadTimeS);
    EXPECT_NE(range.ship->RelodingTimeCoolS->text.find("<color=red>Reloading : "),
              std::string::npos);
}

TEST(SpecialWeapons, BelowLevelOneHundredTheSpecialFiresOncePerBattle) {
    struct Case {
        float type;
        const char* fired;  // the console line of one shot
        int reloadingLines;
    };
    for (Case c : {Case{0, "Laser set with damage: 1400, Shooter: Ann", 0},
                   Case{2, "Missile is reloading... Please wait.", 1}}) {
        SCOPED_TRACE(c.type);
        Range range({"Ann", c.type, 40});
        ASSERT_TRUE(range.ship);
        Press(range.battle, 0, Key::Z);
        range.battle.RunSeconds(3.0);
        Press(range.battle, 0, Key::Z);
        range.battle.RunSeconds(1.0);
        const int shots = LiveNamed(range.battle, 0, Templates::kBeam) +
                          range.battle.logs(0).Count("Missile script") +
                          static_cast<int>(Live<MilitaryMissile>(range.battle, 0).size());
        EXPECT_EQ(range.battle.logs(0).Count("Missile is reloading... Please wait."),
                  c.reloadingLines);
        EXPECT_FLOAT_EQ(range.ship->cooldownSkill, range.ship->reloadTimeS);  // never counted
        if (c.type == 0) {
            EXPECT_EQ(range.battle.logs(0).Count(c.fired), 1);
            EXPECT_EQ(range.ship->Fire->playCount(), 1);
        }
        EXPECT_LE(shots, 1);
    }
    // The X-wing's special slot is empty: Z does nothing at all.
    Range xwing({"Ann", 1, 40});
    ASSERT_TRUE(xwing.ship);
    xwing.battle.Step();  // the ship leaves the spawn area it appeared in, which says so
    const std::size_t lines = xwing.battle.logs(0).entries().size();
    const float energy = xwing.ship->energy;
    Press(xwing.battle, 0, Key::Z);
    xwing.battle.Step();
    EXPECT_TRUE(Live<MilitaryMissile>(xwing.battle, 0).empty());
    EXPECT_EQ(xwing.battle.logs(0).entries().size(), lines);
    EXPECT_NEAR(energy - xwing.ship->energy, 0.02f * 0.1f, 1e-4f);
}

TEST(SpecialWeapons, AnXwingWithNoTargetPaysAnEnergyPointEveryStep) {
    Range range({"Ann", 1, 1}, /*withTarget=*/false);
    ASSERT_TRUE(range.ship);
    const float energy = range.ship->energy;
    range.battle.input(0).HoldKey(Key::F, range.battle.world().now(),
                                  range.battle.world().now() + 10 * 0.02 + 0.001);
    range.battle.world().RunSteps(10);
    EXPECT_EQ(range.battle.logs(0).Count("No target found in range to fire the missile."), 10);
    EXPECT_NEAR(energy - range.ship->energy, 10.0f + 10 * 0.02f * 0.1f, 0.01f);
    EXPECT_EQ(range.ship->cooldown, 0.0f);
    EXPECT_TRUE(Live<MilitaryMissile>(range.battle, 0).empty());
    // A heavy missile without a target costs nothing and does not reload.
    Range yamato({"Ann", 2, 1}, /*withTarget=*/false);
    ASSERT_TRUE(yamato.ship);
    Press(yamato.battle, 0, Key::Z);
    yamato.battle.Step();
    EXPECT_EQ(yamato.battle.logs(0).Count("No target found in range to fire the missile."), 1);
    EXPECT_EQ(yamato.ship->cooldownSkill, 0.0f);
}

TEST(SpecialWeapons, AnotherPeerRunsTheSalvoCallAgainstItsOwnRadar) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 1, 1});
    ASSERT_TRUE(ann && battle.Join(1, {"Bo", 0, 1}));
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.Place(1, -kQuiet, -kQuiet + Vec3(0, 0, 100));
    battle.RunSeconds(0.5);
    SpaceshipController* annOnBo = battle.ShipOf(1, 0);
    ASSERT_NE(annOnBo, nullptr);
    const char* kNone = "No target found in range to fire the missile.";
    // Nothing near Ann on either peer: both say so and both copies pay.
    const float energyOnBo = annOnBo->energy;
    Press(battle, 0, Key::F);
    battle.RunSeconds(0.2);
    EXPECT_EQ(battle.logs(0).Count(kNone), 1);
    EXPECT_EQ(battle.logs(1).Count(kNone), 1);
    EXPECT_FLOAT_EQ(energyOnBo - annOnBo->energy, 1.0f);
    // A target only Bo's peer knows of, beside the centre of the radar Ann's copy bound there
    // at start-up (the first in that scene, which may be Bo's own): there the call finds it,
    // pays, spawns nothing of its own and stays reloaded; Ann's peer still finds none.
    const RadarUI* boundOnBo = annOnBo->radarUI.Get();
    ASSERT_TRUE(boundOnBo && boundOnBo->player.Get());
    MakeDummy(battle.runtime(1).scene(), "Drone",
              boundOnBo->player.Get()->transform().position() + Vec3(0, 0, 50));
    Session* boSession = battle.runtime(1).Service<Session>();
    const auto refused = boSession->stats().refusedSpawns;
    Press(battle, 0, Key::F);
    battle.RunSeconds(0.2);
    EXPECT_EQ(battle.logs(0).Count(kNone), 2);
    EXPECT_EQ(battle.logs(1).Count(kNone), 1);
    EXPECT_FLOAT_EQ(energyOnBo - annOnBo->energy, 2.0f);
    EXPECT_EQ(boSession->stats().refusedSpawns, refused + 1);
    EXPECT_EQ(annOnBo->cooldown, 0.0f);
    EXPECT_TRUE(Live<MilitaryMissile>(battle, 1).empty());
}

// A missile of peer 0's pilot, spawned by hand, with its damage 10 and shooter "Ann".
MilitaryMissile* LooseMissile(Battle& battle, Vec3 at, Quat rotation = QuatIdentity()) {
    NetworkObject* o = SpawnAs(battle, 0, Templates::kMissile, at, rotation);
    return o ? o->gameObject().GetComponent<MilitaryMissile>() : nullptr;
}

TEST(HomingMissile, WithNoTargetItFliesStraightAndEndsAfterThirtySeconds) {
    Range range({"Ann", 1, 1}, false);
    ASSERT_TRUE(range.ship);
    const Vec3 start = kQuiet + Vec3(0, 50, 0);
    const Quat heading = LookRotation(Normalized(Vec3(1, 0, 1)));
    MilitaryMissile* m = LooseMissile(range.battle, start, heading);
    ASSERT_NE(m, nullptr);
    m->GetComponent<Rigidbody>()->SetVelocity(heading * kForward * 3.0f);
    range.battle.RunSeconds(29.9);
    ASSERT_EQ(Live<MilitaryMissile>(range.battle, 0).size(), 1u);
    const Vec3 flown = m->transform().position() - start;
    EXPECT_NEAR(Magnitude(flown), 3.0f * 29.9f, 0.5f);
    EXPECT_GT(glm::dot(Normalized(flown), heading * kForward), 0.9999f);  // never turned
    EXPECT_EQ(LiveNamed(range.battle, 0, Templates::kHitExplosion), 0);
    range.battle.RunSeconds(0.2);
    EXPECT_TRUE(Live<MilitaryMissile>(range.battle, 0).empty());
    EXPECT_EQ(LiveNamed(range.battle, 0, Templates::kHitExplosion), 1);
}

TEST(HomingMissile, ProximityHitNeedsLessThanHitDistanceAndRepeatsUntilTheEnd) {
    struct Case {
        float distance;
        bool hit;
    };
    for (Case c : {Case{5.0f, false}, Case{4.99f, true}}) {
        SCOPED_TRACE(c.distance);
        Range range({"Ann", 1, 1}, false);
        ASSERT_TRUE(range.ship);
        // A target without a shape: only the proximity test can reach it.
        GameObject& drone = MakeDummy(range.battle.runtime(0).scene(), "Drone",
                                      kQuiet + Vec3(0, 50, c.distance), 0.0f);
        MilitaryMissile* m = LooseMissile(range.battle, kQuiet + Vec3(0, 50, 0));
        ASSERT_NE(m, nullptr);
        m->missileSpeed = 0.0f;  // holds its place, so each step tests the same distance
        m->SetMissileProperties(10.0f, "Ann", drone.GetComponent<NetworkObject>());
        range.battle.RunSeconds(0.5);
        const auto& hits = drone.GetComponent<TargetDummy>()->hits;
        if (!c.hit) {
            EXPECT_TRUE(hits.empty());
            EXPECT_EQ(Live<MilitaryMissile>(range.battle, 0).size(), 1u);
            continue;
        }
        // A hit every step until the end a tenth of a second after the first.
        EXPECT_GE(hits.size(), 4u);
        EXPECT_LE(hits.size(), 7u);
        for (const auto& h : hits) {
            EXPECT_GE(h.amount, 11.0f);
            EXPECT_LE(h.amount, 20.0f);
            EXPECT_EQ(h.shooter, "Ann");
        }
        EXPECT_TRUE(Live<MilitaryMissile>(range.battle, 0).empty());
        EXPECT_EQ(LiveNamed(range.battle, 0, Templates::kHitExplosion), 1);
        // The shooter's log names the monster-like target; the target writes nothing.
        EXPECT_NE(range.ship->logs->text.find("\r\n Dummy took "), std::string::npos);
    }
}

TEST(HomingMissile, TwoMissilesThatMeetBothEndWithoutHarm) {
    // Ann's peer hosts (the server): her missile ends at once by the remote call when the two
    // meet there. Bo's ends a tenth of a second after his peer sees them meet; the host may
    // not end it for him. Each leaves beside its pilot's ship, side by side on one heading,
    // and both ships are near enough for each peer to get the other's missile.
    Battle battle(2);
    ASSERT_TRUE(battle.Join(0, {"Ann", 1, 1}) && battle.Join(1, {"Bo", 1, 1}));
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.Place(1, kQuiet + Vec3(60, 0, 0), kQuiet + Vec3(60, 0, 100));
    battle.RunSeconds(0.3);
    const Vec3 at = kQuiet + Vec3(30, 10, 0);
    const char* shooters[] = {"Ann", "Bo"};
    NetworkId own[2];
    for (int peer : {0, 1}) {
        NetworkObject* o = SpawnAs(battle, peer, Templates::kMissile, at + Vec3(0.3f * peer, 0, 0));
        ASSERT_NE(o, nullptr);
        o->gameObject().GetComponent<MilitaryMissile>()->SetMissileProperties(10.0f, shooters[peer],
                                                                              nullptr);
        own[peer] = o->Id();
    }
    // For each peer, the step it first holds both missiles and the step its own one is gone.
    int met[2] = {-1, -1};
    int ended[2] = {-1, -1};
    for (int step = 0; step < 30 && (ended[0] < 0 || ended[1] < 0); ++step) {
        battle.Step();
        for (int peer : {0, 1}) {
            const auto live = Live<MilitaryMissile>(battle, peer);
            if (met[peer] < 0 && live.size() == 2) met[peer] = step;
            const bool held = std::any_of(live.begin(), live.end(), [&](MilitaryMissile* m) {
                return m->Object() && m->Object()->Id() == own[peer];
            });
            if (ended[peer] < 0 && !held) ended[peer] = step;
        }
    }
    const int stepsToEnd[] = {1, 5};
    for (int peer : {0, 1}) {
        SCOPED_TRACE(peer);
        ASSERT_GE(met[peer], 0);
        ASSERT_GE(ended[peer], 0);
        EXPECT_GE(ended[peer] - met[peer], stepsToEnd[peer]);
        EXPECT_LE(ended[peer] - met[peer], stepsToEnd[peer] + 2);
        EXPECT_FALSE(battle.logs(peer).Contains("took"));
    }
    EXPECT_TRUE(battle.logs(0).Contains("[Session] Refused remote call #0 of "));
}

TEST(HomingMissile, MissilesOfDifferentShootersStillEndEachOther) {
    Range range({"Ann", 1, 1}, false);
    ASSERT_TRUE(range.ship);
    const Vec3 at = kQuiet + Vec3(0, 100, 0);
    MilitaryMissile* a = LooseMissile(range.battle, at);
    MilitaryMissile* b = LooseMissile(range.battle, at + Vec3(0.3f, 0, 0));
    ASSERT_TRUE(a && b);
    a->SetMissileProperties(10.0f, "Ann", nullptr);
    b->SetMissileProperties(10.0f, "Bo", nullptr);
    range.battle.RunSeconds(0.3);
    EXPECT_TRUE(Live<MilitaryMissile>(range.battle, 0).empty());
    // The first end removes both; the other's deferred call finds nothing left to end.
    EXPECT_FALSE(range.battle.logs(0).Contains("not spawned")) << range.battle.logs(0).Text();
}

TEST(HomingMissile, ASpawnAreaNeitherEndsNorStopsIt) {
    Range range({"Ann", 1, 1}, false);
    ASSERT_TRUE(range.ship);
    GameObject& area = MakeDummy(range.battle.runtime(0).scene(), "MonsterGeneration1",
                                 kQuiet + Vec3(0, 50, 0), 30.0f);
    area.GetComponent<Collider>()->isTrigger = true;
    MilitaryMissile* m = LooseMissile(range.battle, kQuiet + Vec3(0, 50, 0));
    ASSERT_NE(m, nullptr);
    range.battle.RunSeconds(0.5);
    EXPECT_EQ(Live<MilitaryMissile>(range.battle, 0).size(), 1u);
    EXPECT_TRUE(area.GetComponent<TargetDummy>()->hits.empty());
}

TEST(HomingMissile, FiredOnOnePeerItHomesOnAShipOfAnotherAndBothLogsGetTheLines) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 1, 1});
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1, {{"MAXHPLVL", 10}}});
    ASSERT_TRUE(ann && bo);
    // Bo lies off Ann's nose: a missile flying straight would pass thirty
    // units wide.
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.Place(1, kQuiet + Vec3(30, 0, 100), kQuiet + Vec3(30, 0, 300));
    battle.RunSeconds(0.5);
    const float before = bo->health;
    Press(battle, 0, Key::F);
    ASSERT_TRUE(battle.RunUntil([&] { return bo->health < before; }, 8.0)) << battle.logs(0).Text();
    battle.RunSeconds(0.5);
    // On Ann's peer the shooter is found by name: both lines there, with their amounts.
    SpaceshipController* boOnAnn = battle.ShipOf(0, 1);
    ASSERT_NE(boOnAnn, nullptr);
    EXPECT_NE(ann->logs->text.find("\r\n Bo took "), std::string::npos) << ann->logs->text;
    EXPECT_NE(boOnAnn->logs->text.find("\r\n Our Spaceship was hit by Ann, taking "),
              std::string::npos);
    EXPECT_GE(ann->WeHitTheTarget->playCount(), 1);
    // On Bo's peer Bo's own ship took the damage and says so.
    EXPECT_NE(bo->logs->text.find("Damage Taken from Ann Dealt "), std::string::npos);
    const float dealt = before - bo->health;
    EXPECT_GE(dealt, 21.0f);  // 10 + the laser damage 10, plus 1 to 10, per hit
    EXPECT_TRUE(Live<MilitaryMissile>(battle, 0).empty());
    EXPECT_TRUE(Live<MilitaryMissile>(battle, 1).empty());
    EXPECT_FLOAT_EQ(boOnAnn->health, bo->health);
}

// Peer 0's pilot's beam, spawned by hand and held in place, set up as the ship would.
LaserForSerBigMagic* HeldBeam(Battle& battle, Vec3 at, float extraDamage, const char* shooter) {
    NetworkObject* o = SpawnAs(battle, 0, Templates::kBeam, at);
    if (!o) return nullptr;
    auto* beam = o->gameObject().GetComponent<LaserForSerBigMagic>();
    beam->SetDamage(extraDamage, shooter);
    return beam;
}

TEST(Beam, DamagesWhatIsInsideOncePerIntervalWithTheSpawningPeersDamage) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 100, {{"MAXHPLVL", 10}}});
    ASSERT_TRUE(ann && bo);
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.Place(1, kQuiet + Vec3(0, 0, 60), kQuiet + Vec3(0, 0, 300));
    battle.RunSeconds(0.5);
    LaserForSerBigMagic* beam = HeldBeam(battle, kQuiet + Vec3(0, 0, 10), 50.0f, "Ann");
    ASSERT_NE(beam, nullptr);
    EXPECT_FLOAT_EQ(beam->damageAmount, 1050.0f);
    const float before = bo->health;
    battle.RunSeconds(10.5);
    // Ann's peer: 1,050 ± 200 to Bo's copy (named after its template there).
    const auto onAnn =
        Numbers(battle, 0, "[Laser] Applying randomized damage: ", " to Serenity100.");
    // Bo's peer: the beam kept its template damage and shooter name there: 1,000 ± 200.
    const auto onBo = Numbers(battle, 1, "[Laser] Applying randomized damage: ", " to Bo.");
    for (const auto* passes : {&onAnn, &onBo}) {
        EXPECT_GE(passes->size(), 9u);
        EXPECT_LE(passes->size(), 10u);
    }
    for (float a : onAnn) {
        EXPECT_GE(a, 850.0f);
        EXPECT_LE(a, 1250.0f);
    }
    float sum = 0.0f;
    for (float a : onBo) {
        EXPECT_GE(a, 800.0f);
        EXPECT_LE(a, 1200.0f);
        sum += a;
    }
    EXPECT_NEAR(before - bo->health, sum, 10.0f);  // less the hull's own repair
    EXPECT_TRUE(battle.logs(1).Contains("TakeDamage called: "));
    EXPECT_TRUE(battle.logs(1).Contains(" from LaserForSerBigMagic"));
    EXPECT_TRUE(battle.logs(1).Contains("[Laser] Damage applied to Bo: False, Amount: "));
    // Removed after its lifetime, everywhere.
    EXPECT_EQ(LiveNamed(battle, 0, Templates::kBeam), 0);
    EXPECT_EQ(LiveNamed(battle, 1, Templates::kBeam), 0);
}

TEST(Beam, SparesItsShooterOnlyOnTheSpawningPeer) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1});
    ASSERT_TRUE(ann && bo);
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.Place(1, kQuiet + Vec3(500, 0, 0), kQuiet + Vec3(500, 0, 100));
    battle.RunSeconds(0.5);
    ASSERT_NE(HeldBeam(battle, kQuiet - Vec3(0, 0, 20), 10.0f, "Ann"), nullptr);  // Ann inside
    const float health = ann->health;
    battle.RunSeconds(1.1);
    EXPECT_EQ(battle.logs(0).Count("[Laser] Skipping damage to shooter: Ann"), 1);
    EXPECT_FLOAT_EQ(ann->health, health);
    // Elsewhere the beam does not know its shooter, and Ann's ship bears its template name.
    EXPECT_EQ(battle.logs(1).Count("[Laser] Applying randomized damage: "), 1);
    EXPECT_TRUE(battle.logs(1).Contains(" to Serenity1."));
}

TEST(Beam, ListsEachShapeOnceAndOnlyWhatIsInsideAtAPass) {
    Range range({"Ann", 0, 1}, false);
    ASSERT_TRUE(range.ship);
    Scene& scene = range.battle.runtime(0).scene();
    LaserForSerBigMagic* beam = HeldBeam(range.battle, kQuiet + Vec3(0, 0, 300), 0.0f, "Ann");
    ASSERT_NE(beam, nullptr);
    GameObject& stays = MakeDummy(scene, "Stays", kQuiet + Vec3(0, 0, 340));
    GameObject& passes = MakeDummy(scene, "Passes", kQuiet + Vec3(100, 0, 340));
    GameObject& goes = MakeDummy(scene, "Goes", kQuiet + Vec3(0, 0, 360));
    range.battle.RunSeconds(0.3);
    passes.transform().SetPosition(kQuiet + Vec3(0, 0, 350));  // in between two passes…
    range.battle.RunSeconds(0.3);
    passes.transform().SetPosition(kQuiet + Vec3(100, 0, 350));  // …and out again
    range.battle.Step();
    ASSERT_EQ(beam->objectsInLaser.size(), 2u);
    beam->OnTriggerEnter(*stays.GetComponent<Collider>());  // a second entry is not listed
    EXPECT_EQ(beam->objectsInLaser.size(), 2u);
    scene.Destroy(goes);  // removed while inside: skipped at the pass
    range.battle.RunSeconds(0.6);
    EXPECT_EQ(beam->objectsInLaser.size(), 1u);
    EXPECT_EQ(stays.GetComponent<TargetDummy>()->hits.size(), 1u);
    EXPECT_TRUE(passes.GetComponent<TargetDummy>()->hits.empty());
    EXPECT_EQ(range.battle.logs(0).Count("[Laser] Applying randomized damage: "), 1);
}

TEST(NuclearBlast, BandsByDistance) {
    NuclearExplosion blast;
    const std::pair<float, int> cases[] = {{0, 500},   {500, 500}, {500.5f, 200}, {1000, 200},
                                           {1001, 50}, {2000, 50}, {2000.5f, 0}};
    for (auto [d, band] : cases) EXPECT_EQ(blast.BandDamage(d), band) << d;
}

TEST(NuclearBlast, SixPassesDamageByBandAndSpareNothingWithinRange) {
    Range range({"Ann", 2, 1}, false);
    ASSERT_TRUE(range.ship);
    Scene& scene = range.battle.runtime(0).scene();
    const Vec3 centre = kQuiet + Vec3(0, 0, 3500);  // out of reach of Ann's ship
    GameObject& close = MakeDummy(scene, "Close", centre + Vec3(400, 0, 0));
    GameObject& far = MakeDummy(scene, "Far", centre + Vec3(0, 1500, 0));
    GameObject& beyond = MakeDummy(scene, "Beyond", centre + Vec3(0, 0, 2100), 300.0f);
    GameObject& scenery = scene.CreateObject("Scenery");  // a receiver that is not networked
    scenery.transform().SetPosition(centre + Vec3(10, 0, 0));
    scenery.AddComponent<SphereCollider>().radius = 5.0f;
    scenery.AddComponent<TargetDummy>();
    NetworkObject* blast = SpawnAs(range.battle, 0, Templates::kNuclearBlast, centre);
    ASSERT_NE(blast, nullptr);
    range.battle.RunSeconds(6.0);
    EXPECT_EQ(range.battle.logs(0).Count("[Explosion] Found "), 6);
    const auto& closeHits = close.GetComponent<TargetDummy>()->hits;
    const auto& farHits = far.GetComponent<TargetDummy>()->hits;
    ASSERT_EQ(closeHits.size(), 6u);
    ASSERT_EQ(farHits.size(), 6u);
    for (const auto& h : closeHits) {
        EXPECT_GE(h.amount, 500.0f);
        EXPECT_LE(h.amount, 900.0f);
        EXPECT_EQ(h.amount, std::floor(h.amount));
        EXPECT_EQ(h.shooter, "Nuclear Blast");
    }
    for (const auto& h : farHits) {
        EXPECT_GE(h.amount, 50.0f);
        EXPECT_LE(h.amount, 1550.0f);
    }
    EXPECT_TRUE(beyond.GetComponent<TargetDummy>()->hits.empty());
    EXPECT_TRUE(scenery.GetComponent<TargetDummy>()->hits.empty());
    EXPECT_TRUE(
        range.battle.logs(0).Contains("[NuclearExplosion] Explosion ended after 5 seconds."));
    EXPECT_EQ(LiveNamed(range.battle, 0, Templates::kNuclearBlast), 0);
}

TEST(NuclearBlast, AHeavyMissileSetsItOffAndItHurtsShipsOnEveryPeerTheShooterIncluded) {
    Battle battle(2);
    const Pilot::Values tough = {{"MAXHPLVL", 100}};
    SpaceshipController* ann = battle.Join(0, {"Ann", 2, 100, tough});
    SpaceshipController* bo = battle.Join(1, {"Bo", 2, 100, tough});
    ASSERT_TRUE(ann && bo);
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.Place(1, kQuiet + Vec3(0, 0, 120), kQuiet + Vec3(0, 0, 300));
    battle.RunSeconds(0.5);
    const float annBefore = ann->health;
    Press(battle, 0, Key::Z);
    ASSERT_TRUE(
        battle.RunUntil([&] { return LiveNamed(battle, 1, Templates::kNuclearBlast) > 0; }, 8.0))
        << battle.logs(0).Text();
    battle.RunSeconds(6.0);
    // The missile itself hit Bo for 7,000 and more, and left the blast, which passed six times
    // on each peer over each peer's own copies.
    const auto missileHits = Numbers(battle, 1, "TakeDamage called: ", " from Ann");
    ASSERT_FALSE(missileHits.empty());
    for (float h : missileHits) {
        EXPECT_GE(h, 7001.0f);
        EXPECT_LE(h, 7010.0f);
    }
    // Every peer hurts its own copies of both ships, six times each.
    EXPECT_EQ(battle.logs(0).Count(" from Nuclear Blast"), 12);
    EXPECT_EQ(battle.logs(1).Count(" from Nuclear Blast"), 12);
    int boLines = 0;
    for (auto at = bo->logs->text.find("Damage Taken from Nuclear Blast Dealt ");
         at != std::string::npos;
         at = bo->logs->text.find("Damage Taken from Nuclear Blast", at + 1))
        ++boLines;
    EXPECT_EQ(boLines, 6);
    EXPECT_LT(ann->health, annBefore - 6 * 500.0f + 1.0f);
    EXPECT_NE(ann->logs->text.find("Damage Taken from Nuclear Blast Dealt "), std::string::npos);
    EXPECT_EQ(LiveNamed(battle, 0, Templates::kNuclearBlast), 0);
    EXPECT_EQ(LiveNamed(battle, 1, Templates::kNuclearBlast), 0);
}

// A monster spawned by the session's master, idle: it neither hunts nor shoots back.
Monster* IdleMonster(Battle& battle, std::string_view name, Vec3 at, float health) {
    Session* s = battle.runtime(0).Service<Session>();
    NetworkObject* o = s ? s->Spawn(name, at) : nullptr;
    Monster* m = o ? o->gameObject().GetComponent<Monster>() : nullptr;
    if (!m) return nullptr;
    m->detectionRange = 0.0f;
    m->MaxHealth = health;
    m->health = health;
    return m;
}

TEST(MonsterTargets, TheRadarFindsAMonsterAndAMissileHitsItWritingOnlyTheShootersLog) {
    struct Case {
        float health;
        const char* shooterLine;
    };
    for (Case c : {Case{100000.0f, " took "}, Case{1.0f, " monster destroyed"}}) {
        SCOPED_TRACE(c.shooterLine);
        Range range({"Ann", 1, 1}, false);
        ASSERT_TRUE(range.ship);
        Monster* m = IdleMonster(range.battle, Templates::kStoneMonster[0], kQuiet + Vec3(0, 0, 80),
                                 c.health);
        ASSERT_NE(m, nullptr);
        range.battle.Step();
        ASSERT_EQ(range.ship->radarUI->FindNearestObject(), m->Object());
        // The monsters around the ships' start may have seen the ship as it appeared.
        const std::size_t before = range.ship->logs->text.size();
        Press(range.battle, 0, Key::F);
        ASSERT_TRUE(range.battle.RunUntil(
            [&] { return range.ship->logs->text.find(c.shooterLine) != std::string::npos; }, 5))
            << range.ship->logs->text;
        EXPECT_NE(range.ship->logs->text.find("\r\n " + m->monsterName + c.shooterLine),
                  std::string::npos);
        EXPECT_EQ(range.ship->logs->text.find("Our ", before), std::string::npos);
    }
}

TEST(MonsterTargets, BeamAndBlastHurtMonstersOnEveryPeerOncePerPass) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1, {{"MAXHPLVL", 1000}}});
    SpaceshipController* bo = battle.Join(1, {"Bo", 2, 1});
    ASSERT_TRUE(ann && bo);
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.Place(1, kQuiet + Vec3(0, 3000, 0), kQuiet + Vec3(0, 3000, 100));  // out of reach
    Monster* stone =
        IdleMonster(battle, Templates::kStoneMonster[0], kQuiet + Vec3(0, 0, 60), 1e7f);
    Monster* ship =
        IdleMonster(battle, Templates::kSpaceshipMonster[0], kQuiet + Vec3(0, 0, 90), 1e7f);
    ASSERT_TRUE(stone && ship);
    battle.RunSeconds(0.5);
    // Ann's beam over both monsters, held in place: each pass reaches them on both peers.
    ASSERT_NE(HeldBeam(battle, kQuiet + Vec3(0, 0, 10), 10.0f, "Ann"), nullptr);
    battle.RunSeconds(1.1);
    for (int peer : {0, 1}) {
        for (const Monster* m : {stone, ship})
            EXPECT_EQ(battle.logs(peer).Count("[Laser] Damage applied to " +
                                              m->gameObject().name() + ": False, Amount: "),
                      1)
                << peer;
    }
    EXPECT_LE(stone->health, 1e7f - 800.0f);
    // A blast set off by hand on the host next to Ann: six passes on each peer over its own
    // copies, of Ann's ship and of both monsters alike.
    battle.RunSeconds(9.0);  // the beam's lifetime runs out
    const int before0 = battle.logs(0).Count(" from Nuclear Blast");
    const int before1 = battle.logs(1).Count(" from Nuclear Blast");
    const float stoneBefore = stone->health;
    ASSERT_NE(SpawnAs(battle, 0, Templates::kNuclearBlast, kQuiet + Vec3(0, 0, 40)), nullptr);
    battle.RunSeconds(6.0);
    for (int peer : {0, 1}) {
        EXPECT_EQ(battle.logs(peer).Count(" from Nuclear Blast") - (peer ? before1 : before0), 6)
            << peer;  // Ann's ship (the monsters write no such line)
        for (const Monster* m : {stone, ship})
            EXPECT_EQ(
                battle.logs(peer).Count("applied to " + m->gameObject().name() + ", Amount: "), 6)
                << peer;
    }
    // The master owns the monsters' health: six passes of 500 to 1,000 at 20 to 50 units.
    EXPECT_LE(stone->health, stoneBefore - 6 * 500.0f);
    EXPECT_GE(stone->health, stoneBefore - 6 * 1000.0f - 1.0f);
}

}  // namespace
}  // namespace orv::test
