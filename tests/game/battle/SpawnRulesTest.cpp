// The relay's spawn rules in a running battle: honest shots pass, shots that lie about their
// damage, shooter or place are refused before any peer sees them, a pilot holds one ship.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "content/battle/TemplateNames.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "game/weapons/Laser.hpp"
#include "net/NetworkObject.hpp"
#include "net/Relay.hpp"
#include "net/Session.hpp"

namespace orv::test {
namespace {

/// Live ship bolts on a peer (monsters nearby may be firing bolts of their own).
int LiveBolts(Battle& battle, int peer) {
    int n = 0;
    for (Laser* l : battle.runtime(peer).scene().FindObjectsOfType<Laser>())
        if (!l->gameObject().IsDestroying() && l->gameObject().name().starts_with("leaserBolt"))
            ++n;
    return n;
}

net::Relay& RelayOf(Battle& battle) {
    return *battle.runtime(0).Service<Session>()->relay();
}

TEST(SpawnRules, HonestShotsPassAndLyingBoltsAreRefusedBeforeAnyPeerSeesThem) {
    Battle battle(3);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1});
    ASSERT_TRUE(battle.Join(2, {"Cy", 0, 1}));
    ASSERT_TRUE(ann && bo);
    battle.Place(0, {0, 0, 200}, {0, 0, 0});
    battle.Place(1, {0, 0, 0}, {0, 0, -100});  // Bo looks away from Ann
    battle.Place(2, {100, 0, 0}, {0, 0, 0});   // Cy flies beside Bo
    battle.RunSeconds(1.0);

    // An honest shot reaches the peers it can matter to: Cy beside it, not Ann behind it.
    battle.input(1).HoldKey(Key::F, battle.world().now(), battle.world().now() + 0.05);
    battle.RunSeconds(0.5);
    EXPECT_EQ(LiveBolts(battle, 0), 0);
    EXPECT_EQ(LiveBolts(battle, 2), 1);
    EXPECT_EQ(RelayOf(battle).stats().refusedSpawns, 0u);

    struct Lie {
        const char* what;
        float damage;
        const char* shooter;
        bool onVictim;  // spawned on Ann rather than at Bo's muzzle
        bool hostile;   // only a forged client sends it
    };
    const Lie lies[] = {
        {"a million damage", 1e6f, "Bo", false, true},
        {"someone else's name", 10.0f, "Cy", false, true},
        {"far from the shooter's ship, on its victim", 10.0f, "Bo", true, true},
    };
    Session& forger = *battle.runtime(1).Service<Session>();
    const float health = ann->health;
    std::uint64_t refused = 0, lying = 0;
    for (const Lie& lie : lies) {
        SCOPED_TRACE(lie.what);
        const Vec3 at = lie.onVictim ? Vec3(0, 0, 200) : Vec3(0, 0, -3);
        NetworkObject* bolt =
            forger.Spawn(Templates::kLaserBolt[0], at, QuatIdentity(), forger.LocalPlayer());
        ASSERT_NE(bolt, nullptr);
        bolt->gameObject().GetComponent<Laser>()->SetDamage(lie.damage, lie.shooter);
        battle.RunSeconds(0.5);
        const net::RelayStats s = RelayOf(battle).stats();
        EXPECT_EQ(s.refusedSpawns, ++refused);
        EXPECT_EQ(s.lyingSpawns, lying += lie.hostile ? 1 : 0);
        EXPECT_EQ(LiveBolts(battle, 0), 0);  // none on Ann, who would see one spawned on her
        EXPECT_EQ(LiveBolts(battle, 2), 1);  // the honest one only
    }
    EXPECT_FLOAT_EQ(ann->health, health);
    EXPECT_TRUE(forger.IsConnected());  // a few strikes fade; a stream of lies does not
    for (int i = 0; i < 20 && forger.IsConnected(); ++i) {
        NetworkObject* bolt = forger.Spawn(Templates::kLaserBolt[0], {0, 0, -3}, QuatIdentity(),
                                           forger.LocalPlayer());
        if (bolt) bolt->gameObject().GetComponent<Laser>()->SetDamage(1e6f, "Bo");
        battle.Step();
    }
    battle.RunSeconds(1.0);
    EXPECT_FALSE(forger.IsConnected());
    EXPECT_EQ(RelayOf(battle).stats().kicked, 1u);
    EXPECT_FLOAT_EQ(ann->health, health);
}

TEST(SpawnRules, APilotHoldsOneShipAndAFloodOfCopiesStopsAtTheRelay) {
    Battle battle(2);
    ASSERT_TRUE(battle.Join(0, {"Ann", 0, 1}));
    ASSERT_TRUE(battle.Join(1, {"Bo", 0, 1}));
    Session& flooder = *battle.runtime(1).Service<Session>();
    for (int i = 0; i < 30; ++i) {
        flooder.Spawn(Templates::kPlayerShip, {0, 0, 0}, QuatIdentity(), flooder.LocalPlayer());
        battle.Step();
    }
    battle.RunSeconds(0.5);
    EXPECT_EQ(battle.runtime(0).scene().FindObjectsOfType<SpaceshipController>().size(), 2u);
    EXPECT_EQ(RelayOf(battle).stats().refusedSpawns, 30u);
    // The relay takes the copies back from their spawner too: it holds its ship and Ann's.
    EXPECT_EQ(battle.runtime(1).scene().FindObjectsOfType<SpaceshipController>().size(), 2u);
    // Over the live cap, a race an honest peer could meet: counted, logged once, no strike.
    EXPECT_TRUE(flooder.IsConnected());
    EXPECT_EQ(battle.logs(0).Count("further refusals of this kind"), 1);
}

}  // namespace
}  // namespace orv::test
