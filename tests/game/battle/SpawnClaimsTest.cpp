// What each weapon's spawn may claim, as the relay checks it against its own records: the
// shooter's ship (type, level, laserDamage, pose), the name its peer joined with, its salvo and
// reload, the heavy missile a blast comes from, the master's monsters a coin or a bolt comes
// from. Each bound is tried at its last passing and first failing value, for more than one
// ship, through a real battle: a forger's spawn either reaches the other peers or is refused
// (counted, and struck when only a liar sends it).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "BattleFixture.hpp"
#include "content/battle/TemplateNames.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "game/monsters/Coin.hpp"
#include "game/monsters/Monster.hpp"
#include "game/weapons/Laser.hpp"
#include "game/weapons/MilitaryMissile.hpp"
#include "net/NetworkObject.hpp"
#include "net/Relay.hpp"
#include "net/Session.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

// Far from every spawn area: no monster wanders in.
const Vec3 kHere{0, 6000, 0};
const Vec3 kAhead{0, 0, 1};

int LiveNamed(Battle& battle, int peer, std::string_view name) {
    int n = 0;
    for (GameObject* o : battle.runtime(peer).scene().objects())
        if (o->name() == name && !o->IsDestroying()) ++n;
    return n;
}

Session& SessionOf(Battle& battle, int peer) {
    return *battle.runtime(peer).Service<Session>();
}

/// What the relay made of a batch of spawns: how many reached the observer, how many it
/// refused, and of those how many it took for lies.
struct Outcome {
    int reached = 0;
    std::uint64_t refused = 0;
    std::uint64_t lies = 0;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    return out << "{reached " << o.reached << ", refused " << o.refused << ", lies " << o.lies
               << "}";
}

constexpr float kNoDamage = std::numeric_limits<float>::quiet_NaN();

/// Spawns `copies` of `tmpl` in one step from `peer`, each `offset` from its ship, carrying
/// `damage` and `shooter` when it is a missile or a bolt; peer 0 watches.
Outcome Forge(Battle& battle, int peer, std::string_view tmpl, Vec3 offset, int copies = 1,
              float damage = kNoDamage, const std::string& shooter = "") {
    Session& s = SessionOf(battle, peer);
    const net::RelayStats before = battle.relay().stats();
    const int seen = LiveNamed(battle, 0, tmpl);
    const Vec3 at = battle.ShipOf(peer, peer)->transform().position() + offset;
    for (int i = 0; i < copies; ++i) {
        // Side by side, clear of each other: missiles that touch end each other.
        const float apart = tmpl == Templates::kHeavyMissile ? 4.0f : 1.5f;
        const Vec3 spot = at + Vec3(apart * static_cast<float>(i), 0, 0);
        NetworkObject* o = s.Spawn(tmpl, spot, QuatIdentity(), s.LocalPlayer());
        if (!o) continue;
        if (auto* m = o->gameObject().GetComponent<MilitaryMissile>()) {
            if (!std::isnan(damage)) m->SetMissileProperties(damage, shooter, nullptr);
            if (Rigidbody* body = o->gameObject().GetComponent<Rigidbody>())
                body->SetVelocity(Vec3(0.0f));
        }
        if (auto* l = o->gameObject().GetComponent<Laser>())
            if (!std::isnan(damage)) l->SetDamage(damage, shooter);
    }
    battle.RunSeconds(0.2);
    const net::RelayStats after = battle.relay().stats();
    return {LiveNamed(battle, 0, tmpl) - seen, after.refusedSpawns - before.refusedSpawns,
            after.lyingSpawns - before.lyingSpawns};
}

struct ShotCase {
    const char* what;
    Pilot forger;  // Bo's ship
    std::string_view tmpl;
    float damage;
    const char* shooter;  // "" for the forger's own name
    Vec3 offset;
    int copies;
    Outcome expected;
};

// Peer 0 hosts and watches as Ann; peer 1 is Bo, who spawns by hand. The relay checks Bo.
TEST(SpawnClaims, EachShotClaimHoldsAtItsLastPassingValueAndFailsAtTheFirstBeyondIt) {
    const Vec3 near = kAhead * 5.0f;
    const Vec3 far = Vec3(0, 0, 5000);
    const ShotCase cases[] = {
        // Missiles: an X-wing's, template damage 10 + laserDamage (level × 10), its pilot's.
        {"X-wing 1 missile at 20", {"Bo", 1, 1}, Templates::kMissile, 20, "", near, 1, {1, 0, 0}},
        {"X-wing 1 missile at 21", {"Bo", 1, 1}, Templates::kMissile, 21, "", near, 1, {0, 1, 1}},
        {"X-wing 60 missile at 610",
         {"Bo", 1, 60},
         Templates::kMissile,
         610,
         "",
         near,
         1,
         {1, 0, 0}},
        {"X-wing 60 missile at 611",
         {"Bo", 1, 60},
         Templates::kMissile,
         611,
         "",
         near,
         1,
         {0, 1, 1}},
        {"a million damage, another's name, far off",
         {"Bo", 1, 1},
         Templates::kMissile,
         1e6f,
         "Ann",
         far,
         1,
         {0, 1, 1}},
        {"X-wing 1 missile named for Ann",
         {"Bo", 1, 1},
         Templates::kMissile,
         20,
         "Ann",
         near,
         1,
         {0, 1, 1}},
        {"a missile from a Serenity",
         {"Bo", 0, 1},
         Templates::kMissile,
         10,
         "",
         near,
         1,
         {0, 1, 1}},
        {"a missile from a Yamato",
         {"Bo", 2, 100},
         Templates::kMissile,
         10,
         "",
         near,
         1,
         {0, 1, 1}},
        // Where it starts: within 40 units of the (still) ship, a race a little beyond, a lie
        // three times beyond.
        {"39.5 units ahead",
         {"Bo", 1, 1},
         Templates::kMissile,
         20,
         "",
         kAhead * 39.5f,
         1,
         {1, 0, 0}},
        {"40.5 units ahead",
         {"Bo", 1, 1},
         Templates::kMissile,
         20,
         "",
         kAhead * 40.5f,
         1,
         {0, 1, 0}},
        {"119 units ahead",
         {"Bo", 1, 1},
         Templates::kMissile,
         20,
         "",
         kAhead * 119.0f,
         1,
         {0, 1, 0}},
        {"121 units ahead",
         {"Bo", 1, 1},
         Templates::kMissile,
         20,
         "",
         kAhead * 121.0f,
         1,
         {0, 1, 1}},
        // Salvos: 1, 2 and 20 missiles at levels 1, 20 and 100, told apart by the tick they
        // were fired on; one more on the same tick is a lie.
        {"X-wing 1 salvo of 2", {"Bo", 1, 1}, Templates::kMissile, 20, "", near, 2, {1, 1, 1}},
        {"X-wing 1 salvo of 3", {"Bo", 1, 1}, Templates::kMissile, 20, "", near, 3, {1, 2, 2}},
        {"X-wing 20 salvo of 2", {"Bo", 1, 20}, Templates::kMissile, 210, "", near, 2, {2, 0, 0}},
        {"X-wing 20 salvo of 3", {"Bo", 1, 20}, Templates::kMissile, 210, "", near, 3, {2, 1, 1}},
        {"X-wing 100 salvo of 20",
         {"Bo", 1, 100},
         Templates::kMissile,
         1010,
         "",
         near,
         20,
         {20, 0, 0}},
        {"X-wing 100 salvo of 21",
         {"Bo", 1, 100},
         Templates::kMissile,
         1010,
         "",
         near,
         21,
         {20, 1, 1}},
        // The heavy missile: a Yamato's, laserDamage (level × 20) + 5000, one at a time.
        {"Yamato 1 heavy at 5020",
         {"Bo", 2, 1},
         Templates::kHeavyMissile,
         5020,
         "",
         near,
         1,
         {1, 0, 0}},
        {"Yamato 1 heavy at 5021",
         {"Bo", 2, 1},
         Templates::kHeavyMissile,
         5021,
         "",
         near,
         1,
         {0, 1, 1}},
        {"Yamato 100 heavy at 7000",
         {"Bo", 2, 100},
         Templates::kHeavyMissile,
         7000,
         "",
         near,
         1,
         {1, 0, 0}},
        {"Yamato 100 heavy at 7001",
         {"Bo", 2, 100},
         Templates::kHeavyMissile,
         7001,
         "",
         near,
         1,
         {0, 1, 1}},
        {"a heavy missile from an X-wing",
         {"Bo", 1, 100},
         Templates::kHeavyMissile,
         10,
         "",
         near,
         1,
         {0, 1, 1}},
        {"two heavy missiles at once",
         {"Bo", 2, 100},
         Templates::kHeavyMissile,
         7000,
         "",
         near,
         2,
         {1, 1, 1}},
        // The beam: a Serenity's, near it.
        {"a Serenity's beam", {"Bo", 0, 40}, Templates::kBeam, kNoDamage, "", near, 1, {1, 0, 0}},
        {"a Yamato's beam", {"Bo", 2, 40}, Templates::kBeam, kNoDamage, "", near, 1, {0, 1, 1}},
        {"a beam on a victim far off",
         {"Bo", 0, 40},
         Templates::kBeam,
         kNoDamage,
         "",
         far,
         1,
         {0, 1, 1}},
        // The nuclear blast: only where a heavy missile of its pilot ends.
        {"a blast with no heavy missile",
         {"Bo", 2, 100},
         Templates::kNuclearBlast,
         kNoDamage,
         "",
         near,
         1,
         {0, 1, 1}},
    };
    for (const ShotCase& c : cases) {
        SCOPED_TRACE(c.what);
        Battle battle(2);
        ASSERT_TRUE(battle.Join(0, {"Ann", 0, 1, {{"MAXHPLVL", 1000}}}));
        ASSERT_TRUE(battle.Join(1, c.forger));
        // Ann watches from the side: near enough for shots there to reach her peer.
        battle.Place(0, kHere + Vec3(100, 0, 0), kHere + Vec3(200, 0, 0));
        battle.Place(1, kHere, kHere - Vec3(0, 0, 100));
        battle.RunSeconds(1.0);
        const std::string shooter = *c.shooter ? c.shooter : c.forger.name;
        EXPECT_EQ(Forge(battle, 1, c.tmpl, c.offset, c.copies, c.damage, shooter), c.expected);
        EXPECT_TRUE(SessionOf(battle, 1).IsConnected());  // a single lie fades
    }
}

TEST(SpawnClaims, ALaterStateUpdateIsHeldToTheSameClaimsAndATemplateWithoutARuleToNone) {
    Battle battle(2);
    // A networked template every peer has, with no spawn rule.
    for (int i : {0, 1})
        battle.runtime(i).templates().Register("Unruled", [](Scene& s) -> GameObject& {
            GameObject& o = s.CreateObject("Unruled");
            o.AddComponent<NetworkObject>();
            return o;
        });
    ASSERT_TRUE(battle.Join(0, {"Ann", 0, 1}));
    ASSERT_TRUE(battle.Join(1, {"Bo", 1, 1}));
    // Ann watches from the side: near enough for shots there to reach her peer.
    battle.Place(0, kHere + Vec3(100, 0, 0), kHere + Vec3(200, 0, 0));
    battle.Place(1, kHere, kHere - Vec3(0, 0, 100));
    battle.RunSeconds(1.0);
    Session& bo = SessionOf(battle, 1);
    // An honest missile, which then claims a million damage and Ann's name.
    NetworkObject* o =
        bo.Spawn(Templates::kMissile, kHere + kAhead * 5.0f, QuatIdentity(), bo.LocalPlayer());
    ASSERT_NE(o, nullptr);
    const NetworkId id = o->Id();
    auto* mine = o->gameObject().GetComponent<MilitaryMissile>();
    mine->SetMissileProperties(20.0f, "Bo", nullptr);
    battle.RunSeconds(0.3);
    MilitaryMissile* seen = nullptr;
    for (NetworkObject* other : SessionOf(battle, 0).Objects())
        if (other->Id() == id) seen = other->gameObject().GetComponent<MilitaryMissile>();
    ASSERT_NE(seen, nullptr);
    EXPECT_FLOAT_EQ(seen->damage, 20.0f);
    const struct {
        float damage;
        const char* shooter;
    } later[] = {{20.0f, "Ann"}, {1e6f, "Bo"}, {21.0f, "Bo"}};
    std::uint64_t lies = 0;
    for (const auto& l : later) {
        mine->SetMissileProperties(l.damage, l.shooter, nullptr);
        battle.RunSeconds(0.3);
        EXPECT_FLOAT_EQ(seen->damage, 20.0f);
        EXPECT_EQ(seen->shooterName.get().str(), "Bo");
        EXPECT_EQ(battle.relay().stats().missileLies, ++lies);
    }
    // A template the game has but gave no rule is spawned by nobody.
    ASSERT_NE(bo.Spawn("Unruled", kHere, QuatIdentity(), bo.LocalPlayer()), nullptr);
    battle.RunSeconds(0.3);
    EXPECT_EQ(battle.relay().stats().unruledSpawns, 1u);
    EXPECT_EQ(LiveNamed(battle, 0, "Unruled"), 0);
    EXPECT_EQ(LiveNamed(battle, 1, "Unruled"), 0);  // taken back from its spawner too
}

TEST(SpawnClaims, SalvosOnLaterTicksPassHoweverCloseTogether) {
    Battle battle(2);
    ASSERT_TRUE(battle.Join(0, {"Ann", 0, 1}));
    ASSERT_TRUE(battle.Join(1, {"Bo", 1, 20}));
    // Ann watches from the side: near enough for shots there to reach her peer.
    battle.Place(0, kHere + Vec3(100, 0, 0), kHere + Vec3(200, 0, 0));
    battle.Place(1, kHere, kHere - Vec3(0, 0, 100));
    battle.RunSeconds(1.0);
    for (int salvo = 0; salvo < 3; ++salvo) {
        SCOPED_TRACE(salvo);
        const Vec3 clear = kAhead * 5.0f + Vec3(0, 5.0f * static_cast<float>(salvo), 0);
        EXPECT_EQ(Forge(battle, 1, Templates::kMissile, clear, 2, 210, "Bo"), (Outcome{2, 0, 0}));
    }
}

TEST(SpawnClaims, ABlastComesOncePerHeavyMissileWhereItIsAndASpecialOncePerReload) {
    Battle battle(2);
    ASSERT_TRUE(battle.Join(0, {"Ann", 0, 1}));
    ASSERT_TRUE(battle.Join(1, {"Bo", 2, 1}));
    // Ann watches from the side: near enough for shots there to reach her peer.
    battle.Place(0, kHere + Vec3(100, 0, 0), kHere + Vec3(200, 0, 0));
    battle.Place(1, kHere, kHere - Vec3(0, 0, 100));
    battle.RunSeconds(1.0);
    // A heavy missile standing still 20 units ahead: the relay knows where it is.
    ASSERT_EQ(Forge(battle, 1, Templates::kHeavyMissile, kAhead * 20.0f, 1, 5020, "Bo"),
              (Outcome{1, 0, 0}));
    battle.RunSeconds(0.5);
    const net::RelayStats before = battle.relay().stats();
    // 30 units from it passes; beyond 30 is a race, three times beyond a lie.
    EXPECT_EQ(Forge(battle, 1, Templates::kNuclearBlast, kAhead * 20.0f + Vec3(0, 30.5f, 0)),
              (Outcome{0, 1, 0}));
    EXPECT_EQ(Forge(battle, 1, Templates::kNuclearBlast, kAhead * 20.0f + Vec3(0, 91, 0)),
              (Outcome{0, 1, 1}));
    EXPECT_EQ(Forge(battle, 1, Templates::kNuclearBlast, kAhead * 20.0f + Vec3(0, 29.5f, 0)),
              (Outcome{1, 0, 0}));
    // Once per heavy missile.
    EXPECT_EQ(Forge(battle, 1, Templates::kNuclearBlast, kAhead * 20.0f), (Outcome{0, 1, 1}));
    EXPECT_EQ(battle.relay().stats().blastLies - before.blastLies, 2u);
    // Below level 100 the special fires once a battle: a second heavy missile is a lie.
    battle.RunSeconds(1.0);
    EXPECT_EQ(Forge(battle, 1, Templates::kHeavyMissile, kAhead * 5.0f, 1, 5020, "Bo"),
              (Outcome{0, 1, 1}));
    EXPECT_EQ(battle.relay().stats().heavyMissileLies, 1u);
}

// Peer 0 is the master of a dedicated relay (nobody hosts): its coins, monsters and monster
// bolts are checked too.
struct MasterBattle {
    Battle battle{2, 11, {}, /*dedicated=*/true};
    Monster* Spawn(std::string_view name, Vec3 at) {
        NetworkObject* o = SessionOf(battle, 0).Spawn(name, at);
        Monster* m = o ? o->gameObject().GetComponent<Monster>() : nullptr;
        if (m) m->detectionRange = 0.0f;  // idle: it neither hunts nor shoots
        return m;
    }
    MasterBattle() {
        EXPECT_TRUE(battle.Join(0, {"Ann", 0, 1}));
        EXPECT_TRUE(battle.Join(1, {"Bo", 0, 1}));
        battle.Place(0, kHere + Vec3(0, 0, 3000), kHere);
        battle.Place(1, kHere + Vec3(0, 0, -3000), kHere);
    }
    Outcome Unowned(int peer, std::string_view tmpl, Vec3 at, float damage = kNoDamage,
                    const std::string& shooter = "") {
        Session& s = SessionOf(battle, peer);
        const net::RelayStats before = battle.relay().stats();
        const int seen = LiveNamed(battle, 1 - peer, tmpl);
        if (NetworkObject* o = s.Spawn(tmpl, at))
            if (auto* l = o->gameObject().GetComponent<Laser>(); l && !std::isnan(damage))
                l->SetDamage(damage, shooter);
        battle.RunSeconds(0.2);
        const net::RelayStats after = battle.relay().stats();
        return {LiveNamed(battle, 1 - peer, tmpl) - seen,
                after.refusedSpawns - before.refusedSpawns, after.lyingSpawns - before.lyingSpawns};
    }
};

TEST(SpawnClaims, CoinsMonstersAndTheirBoltsComeFromTheMasterWhereItsMonstersAre) {
    MasterBattle mb;
    Battle& battle = mb.battle;
    ASSERT_TRUE(SessionOf(battle, 0).IsMaster());
    Monster* stone = mb.Spawn(Templates::kStoneMonster[0], kHere);
    ASSERT_NE(stone, nullptr);
    battle.RunSeconds(0.5);
    const Vec3 muzzle = stone->laserSpawnPoint.Get()->position();

    // Monster bolts: the monster's own name and damage (5 × level), from its muzzle.
    EXPECT_EQ(mb.Unowned(0, Templates::kStoneMonsterBolt, muzzle, 5, "Stone Monster LVL1"),
              (Outcome{1, 0, 0}));
    EXPECT_EQ(mb.Unowned(0, Templates::kStoneMonsterBolt, muzzle, 6, "Stone Monster LVL1"),
              (Outcome{0, 1, 1}));
    EXPECT_EQ(mb.Unowned(0, Templates::kStoneMonsterBolt, muzzle, 5, "Bo"), (Outcome{0, 1, 1}));
    // A monster at its template's health, and one more than it.
    EXPECT_EQ(mb.Unowned(0, Templates::kStoneMonster[1], kHere + Vec3(200, 0, 0)),
              (Outcome{1, 0, 0}));
    NetworkObject* strong = SessionOf(battle, 0).Spawn(Templates::kSpaceshipMonster[0], kHere);
    ASSERT_NE(strong, nullptr);
    strong->gameObject().GetComponent<Monster>()->health = 101.0f;  // its template gives 100
    battle.RunSeconds(0.2);
    EXPECT_EQ(battle.relay().stats().monsterLies, 1u);

    // Not the master: its session sends no coin or monster without input authority, and
    // with its own the relay refuses them, counted under their own names.
    const net::RelayStats before = battle.relay().stats();
    Session& bo = SessionOf(battle, 1);
    EXPECT_EQ(bo.Spawn(Templates::kCoin, muzzle), nullptr);
    ASSERT_NE(bo.Spawn(Templates::kCoin, muzzle, QuatIdentity(), bo.LocalPlayer()), nullptr);
    ASSERT_NE(bo.Spawn(Templates::kStoneMonster[0], kHere, QuatIdentity(), bo.LocalPlayer()),
              nullptr);
    battle.RunSeconds(0.2);
    const net::RelayStats after = battle.relay().stats();
    EXPECT_EQ(after.coinLies - before.coinLies, 1u);
    EXPECT_EQ(after.monsterLies - before.monsterLies, 1u);
    EXPECT_EQ(after.refusedSpawns - before.refusedSpawns, 2u);
    EXPECT_EQ(LiveNamed(battle, 0, Templates::kCoin), 0);  // nobody sees them
    EXPECT_EQ(LiveNamed(battle, 1, Templates::kCoin), 0);  // nor does the liar, taken back

    // The master's coins: only at a monster, and that monster must be dying.
    EXPECT_EQ(mb.Unowned(0, Templates::kCoin, kHere + Vec3(0, 500, 0)), (Outcome{0, 1, 1}));
    stone->health = 0.0f;
    battle.RunSeconds(0.2);
    EXPECT_EQ(mb.Unowned(0, Templates::kCoin, muzzle), (Outcome{1, 0, 0}));
    // A coin at a healthy monster passes, waiting for the death: it never comes.
    Monster* healthy = mb.Spawn(Templates::kStoneMonster[0], kHere + Vec3(0, 0, 300));
    ASSERT_NE(healthy, nullptr);
    battle.RunSeconds(0.3);
    EXPECT_EQ(mb.Unowned(0, Templates::kCoin, healthy->transform().position()), (Outcome{1, 0, 0}));
    EXPECT_EQ(battle.relay().stats().brokenClaims, 0u);
    battle.RunSeconds(5.0);
    EXPECT_EQ(battle.relay().stats().brokenClaims, 1u);
    EXPECT_EQ(battle.relay().stats().coinLies - after.coinLies, 2u);
}

TEST(SpawnClaims, AKilledMonstersCoinsWaitForItsDeathAndPassWhenItComes) {
    MasterBattle mb;
    Battle& battle = mb.battle;
    Monster* stone = mb.Spawn(Templates::kStoneMonster[3], kHere);  // level 25: 4 coins
    ASSERT_NE(stone, nullptr);
    battle.RunSeconds(0.5);
    // The master's hit kills it: its coins travel ahead of its health.
    stone->TakeDamage(1e6f, "Ann");
    battle.RunSeconds(3.0);
    const net::RelayStats s = battle.relay().stats();
    EXPECT_EQ(s.pendingClaims, 1u);
    EXPECT_EQ(s.brokenClaims, 0u);
    EXPECT_EQ(s.refusedSpawns, 0u);
    EXPECT_EQ(LiveNamed(battle, 1, Templates::kCoin), 4);
}

std::set<NetworkId> LiveCoinIds(Battle& battle, int peer) {
    std::set<NetworkId> out;
    for (Coin* c : battle.runtime(peer).scene().FindObjectsOfType<Coin>()) {
        GameObject& root = c->gameObject().transform().parent()
                               ? c->gameObject().transform().parent()->gameObject()
                               : c->gameObject();
        if (root.IsDestroying()) continue;
        if (NetworkObject* o = root.GetComponent<NetworkObject>()) out.insert(o->Id());
    }
    return out;
}

TEST(SpawnClaims, AYamatoBlastOverACrowdOfMonstersDropsCoinsThatAllReachEveryPeer) {
    // Nobody hosts: the master's coins and the Yamato's heavy missile and blast are all checked.
    Battle battle(3, 11, {}, /*dedicated=*/true);
    ASSERT_TRUE(battle.Join(0, {"Ann", 0, 1}));
    ASSERT_TRUE(battle.Join(1, {"Bo", 2, 1, {{"MAXHPLVL", 1000}}}));  // outlives its own blast
    ASSERT_TRUE(battle.Join(2, {"Cy", 0, 1}));
    battle.Place(0, kHere + Vec3(0, 0, -4000), kHere);
    battle.Place(1, kHere, kHere + Vec3(0, 0, 100));
    battle.Place(2, kHere + Vec3(4000, 0, 0), kHere);
    // Forty level 25 stone monsters (four coins a death) in a crowd 60 units ahead of Bo.
    Session& master = SessionOf(battle, 0);
    ASSERT_TRUE(master.IsMaster());
    const int elsewhere = LiveNamed(battle, 0, Templates::kStoneMonster[3]);  // in their area
    for (int i = 0; i < 40; ++i) {
        const Vec3 at = kHere + Vec3(float(i % 8) * 12 - 42, float(i / 8) * 12 - 24, 60);
        NetworkObject* o = master.Spawn(Templates::kStoneMonster[3], at);
        ASSERT_NE(o, nullptr);
        o->gameObject().GetComponent<Monster>()->detectionRange = 0.0f;
    }
    battle.RunSeconds(1.0);
    battle.input(1).HoldKey(Key::Z, battle.world().now(), battle.world().now() + 0.05);
    ASSERT_TRUE(
        battle.RunUntil([&] { return LiveNamed(battle, 0, Templates::kNuclearBlast) > 0; }, 8.0))
        << battle.relayLogs().Text();
    battle.RunSeconds(8.0);
    const std::set<NetworkId> coins = LiveCoinIds(battle, 0);
    // Far more than the sixty the relay once took at once, and the same coins everywhere.
    RecordProperty("coins", static_cast<int>(coins.size()));
    EXPECT_GT(coins.size(), 150u);
    EXPECT_EQ(LiveCoinIds(battle, 1), coins);
    EXPECT_EQ(LiveCoinIds(battle, 2), coins);
    const net::RelayStats s = battle.relay().stats();
    EXPECT_EQ(s.refusedSpawns, 0u);
    EXPECT_EQ(s.lyingSpawns, 0u);
    EXPECT_EQ(s.brokenClaims, 0u);
    EXPECT_EQ(s.kicked, 0u);
    EXPECT_EQ(LiveNamed(battle, 0, Templates::kStoneMonster[3]), elsewhere);  // the crowd is gone
}

TEST(SpawnClaims, APeerThatKeepsHittingCapsIsCutAndOneThatMeetsAFewIsNot) {
    Battle battle(2);
    ASSERT_TRUE(battle.Join(0, {"Ann", 0, 1}));
    ASSERT_TRUE(battle.Join(1, {"Bo", 0, 1}));
    Session& flooder = SessionOf(battle, 1);
    // 400 refused ship copies a second: cut within two seconds.
    double seconds = 0.0;
    while (flooder.IsConnected() && seconds < 4.0) {
        for (int k = 0; k < 8; ++k)
            flooder.Spawn(Templates::kPlayerShip, {0, 0, 0}, QuatIdentity(), flooder.LocalPlayer());
        battle.Step();
        seconds += 0.02;
    }
    EXPECT_FALSE(flooder.IsConnected());
    EXPECT_GT(seconds, 1.0);
    EXPECT_LT(seconds, 2.5);
    EXPECT_EQ(battle.relay().stats().spawnFloods, 1u);
    EXPECT_EQ(battle.relay().stats().kicked, 1u);
    EXPECT_EQ(battle.relay().stats().lyingSpawns, 0u);  // caps, not lies: it was the rate
}

}  // namespace
}  // namespace orv::test
