// Spawning the profile's ship and the pilot's start-up.
#include <gtest/gtest.h>

#include <cmath>

#include "BattleFixture.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "game/ship/PlayerSpawner.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv::test {
namespace {

// Each case joins one pilot with a given ship type, level and upgrades, then compares the ship's
// start-up fields with totals worked out by hand. A wrong rate or a missed upgrade key shows up as
// a mismatch in one field.
TEST(ShipStartup, StatsFollowVariantAndUpgrades) {
    struct Case {
        float type, level;
        std::vector<std::pair<std::string_view, float>> upgrades;
        float maxHealth, force, laserSpeed, damage, maxEnergy, reload;
    };
    // The rows fit these sums: health 100 + 10 per level, laser speed 50 + 3 per level, energy 101
    // + 5 per level, damage 10 per level, or 20 for type 2. One health upgrade adds 10000 to type
    // 0 but 1000 to types 1 and 2. In the level 40 row, damage is 40 * 20 + 7 = 807, laser speed
    // 170 + 120 = 290 and energy 301 + 2 * 200 = 701.
    const Case cases[] = {
        {0, 1, {}, 110, 1, 53, 10, 106, 10},
        {1, 20, {}, 300, 1, 110, 200, 201, 10},
        {2, 100, {}, 1100, 1, 350, 2000, 601, 10},
        {0, 100, {{ProfileKeys::kMaxHealthLevel, 1}}, 11100, 1, 350, 1000, 601, 10},
        {2, 100, {{ProfileKeys::kMaxHealthLevel, 1}}, 2100, 1, 350, 2000, 601, 10},
        {1, 100, {{ProfileKeys::kMaxHealthLevel, 1}}, 2100, 1, 350, 1000, 601, 10},
        {0, 1, {{ProfileKeys::kReloadLevel, 25}}, 110, 1, 53, 10, 106, 7.5f},
        {2,
         40,
         {{ProfileKeys::kSpeedLevel, 4},
          {ProfileKeys::kLaserSpeedLevel, 1},
          {ProfileKeys::kDamageLevel, 7},
          {ProfileKeys::kEnergyLevel, 2}},
         500,
         2,
         290,
         807,
         701,
         10},
        {1, 1, {{ProfileKeys::kSpeedLevel, 5}}, 110, 2, 53, 10, 106, 10},
        {0, 0, {{ProfileKeys::kDamageLevel, 3}}, 100, 1, 50, 3, 101, 10},  // no variant chosen: the
                                                                           // fallback ship
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type) + " level " + std::to_string(c.level));
        // A fresh one-peer battle per case keeps one row's profile and ship out of the next.
        Battle battle(1);
        SpaceshipController* ship = battle.Join(0, {"Ann", c.type, c.level, c.upgrades});
        ASSERT_NE(ship, nullptr);
        EXPECT_FLOAT_EQ(ship->MaxHealth, c.maxHealth);
        EXPECT_FLOAT_EQ(ship->health, c.maxHealth);
        EXPECT_FLOAT_EQ(ship->forceMagnitude, c.force);
        EXPECT_FLOAT_EQ(ship->laserSpeed, c.laserSpeed);
        EXPECT_FLOAT_EQ(ship->laserDamage, c.damage);
        EXPECT_FLOAT_EQ(ship->MaxEnergy, c.maxEnergy);
        EXPECT_NEAR(ship->energy, c.maxEnergy, 0.05f);  // a few steps of drain
        EXPECT_FLOAT_EQ(ship->reloadTime, c.reload);
        EXPECT_EQ(ship->NetworkPlayerName.get().str(), "Ann");
        // On the pilot's own peer the object takes the pilot's name; other peers go on seeing the
        // template name.
        EXPECT_EQ(ship->gameObject().name(), "Ann");
    }
}

// Each reload upgrade takes 0.1 off the base of 10, with no floor: 100 of them give 0 and 101 give
// -0.1.
TEST(ShipStartup, ReloadUpgradesPastAHundredGoNegative) {
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1, {{ProfileKeys::kReloadLevel, 100}}});
    ASSERT_NE(ship, nullptr);
    EXPECT_FLOAT_EQ(ship->reloadTime, 0.0f);
    Battle other(1);
    SpaceshipController* negative =
        other.Join(0, {"Ann", 0, 1, {{ProfileKeys::kReloadLevel, 101}}});
    ASSERT_NE(negative, nullptr);
    // Taking nearly equal floats from each other leaves a rounding error that is large beside 0.1,
    // so this uses an absolute tolerance instead of EXPECT_FLOAT_EQ.
    EXPECT_NEAR(negative->reloadTime, -0.1f, 1e-5f);
}

TEST(PlayerSpawner, ChoosesTheTemplateTheProfileNames) {
    struct Case {
        float type, level;
        const char* tmpl;
    };
    // The template name is the type's name followed by the level. A level with no template (0 or
    // 7), an unknown type (3) and a fractional type (1.5, which is not rounded to a neighbour) all
    // end at PlayerShip.
    const Case cases[] = {{0, 1, "Serenity1"},  {0, 100, "Serenity100"}, {1, 60, "Xwing60"},
                          {2, 20, "Yamato20"},  {0, 0, "PlayerShip"},    {0, 7, "PlayerShip"},
                          {3, 1, "PlayerShip"}, {1.5f, 1, "PlayerShip"}};
    for (const Case& c : cases) {
        Battle battle(1);
        SpaceshipController* ship = battle.Join(0, {"Ann", c.type, c.level});
        ASSERT_NE(ship, nullptr);
        // The check reads templateName because the object's own name has already become "Ann".
        EXPECT_EQ(ship->gameObject().templateName(), c.tmpl) << c.type << ":" << c.level;
        EXPECT_FALSE(battle.logs(0).Contains("Player's Canvas not found!"));
        EXPECT_FALSE(battle.logs(0).Contains("Cannot spawn")) << battle.logs(0).Text();
    }
}

TEST(PlayerSpawner, WarnsWhenTheFirstSerenityHasNoCanvas) {
    Battle battle(1);
    // A Serenity1 without a HUD: the ship still spawns, without a chat manager.
    battle.runtime(0).templates().Register("Serenity1", [](Scene& s) -> GameObject& {
        GameObject& o = s.CreateObject("Serenity1");
        o.AddComponent<NetworkObject>();
        return o;
    });
    battle.runtime(0).profile().SetFloat(ProfileKeys::kShipLevel, 1);
    // The scene is loaded directly because Join hands back a SpaceshipController, and this bare
    // template has none.
    battle.runtime(0).LoadSceneNow(2);
    ASSERT_TRUE(
        battle.RunUntil([&] { return battle.logs(0).Contains("Player's Canvas not found!"); }, 3));
    EXPECT_NE(battle.runtime(0).scene().Find("Serenity1"), nullptr);
}

TEST(PlayerSpawner, SpawnsAtWholeCoordinatesInsideTheBattleSpace) {
    Battle battle(1);
    battle.runtime(0).templates().Register("Marker", [](Scene& s) -> GameObject& {
        GameObject& o = s.CreateObject("Marker");
        o.AddComponent<NetworkObject>();
        return o;
    });
    battle.runtime(0).profile().SetFloat(ProfileKeys::kShipLevel,
                                         0);  // no variant: the fallback template
    battle.runtime(0).LoadSceneNow(2);
    Session* session = nullptr;
    ASSERT_TRUE(battle.RunUntil(
        [&] {
            // The service is looked up again on each try, since it may still be null while the
            // scene starts.
            session = battle.runtime(0).Service<Session>();
            return session && session->IsConnected();
        },
        3));
    PlayerSpawner* spawner = battle.runtime(0).scene().FindObjectOfType<PlayerSpawner>();
    ASSERT_NE(spawner, nullptr);
    // No step runs after this swap, so Markers come only from the direct calls below and the count
    // can be exact. The ship from the normal start uses another template and is skipped by name.
    spawner->PlayerTemplate = "Marker";
    for (int i = 0; i < 200; ++i) spawner->PlayerJoined(session->LocalPlayer());
    spawner->PlayerJoined(PlayerId{99});  // someone else's join spawns nothing here
    int markers = 0;
    // The bounds start inverted so that the first marker replaces both.
    Vec3 lo(1e9f), hi(-1e9f);
    for (GameObject* o : battle.runtime(0).scene().objects()) {
        if (o->name() != "Marker") continue;
        ++markers;
        const Vec3 p = o->transform().position();
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(p[k], std::floor(p[k]));
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    EXPECT_EQ(markers, 200);
    for (int k = 0; k < 3; ++k) {
        EXPECT_GE(lo[k], -250.0f);
        EXPECT_LE(hi[k], 199.0f);
        // With 200 evenly spread draws, missing the lowest 50 of 450 values on an axis is next to
        // impossible.
        EXPECT_LT(lo[k], -200.0f);  // the range is used, not a corner of it
        EXPECT_GT(hi[k], 150.0f);
    }
}

TEST(ShipStartup, OtherPeersKeepTemplateStatsCameraOffAndTemplateName) {
    Battle battle(2);
    // Thirty reload upgrades make 10 - 3 = 7 on Ann's own peer.
    SpaceshipController* ann = battle.Join(0, {"Ann", 2, 100, {{ProfileKeys::kReloadLevel, 30}}});
    ASSERT_NE(ann, nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    // Ann's ship may reach the relay a step behind the monsters her peer placed at start.
    battle.RunUntil([&] { return battle.ShipOf(1, 0) != nullptr; }, 5);
    // The first argument is the peer looked at, the second the peer whose pilot flies the ship.
    SpaceshipController* annOnBo = battle.ShipOf(1, 0);
    ASSERT_NE(annOnBo, nullptr);
    battle.RunSeconds(0.5);
    EXPECT_EQ(annOnBo->gameObject().name(), "Yamato100");
    // Laser speed and reload time are not replicated, so Bo's copy keeps the template's 50 and 10,
    // while a level 100 ship has 350 on its pilot's peer.
    EXPECT_FLOAT_EQ(annOnBo->laserSpeed, 50);
    EXPECT_FLOAT_EQ(annOnBo->reloadTime, 10);
    EXPECT_FALSE(annOnBo->playerCamera->activeSelf());
    EXPECT_TRUE(ann->playerCamera->activeSelf());
    EXPECT_FLOAT_EQ(ann->reloadTime, 7);
    // The replicated values arrive from the pilot's peer.
    EXPECT_EQ(annOnBo->NetworkPlayerName.get().str(), "Ann");
    EXPECT_FLOAT_EQ(annOnBo->health, 1100);
    EXPECT_FLOAT_EQ(annOnBo->laserDamage, 2000);
    EXPECT_TRUE(battle.logs(1).Contains("Running on PC"));
}

}  // namespace
}  // namespace orv::test
