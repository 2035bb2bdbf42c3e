// What a ship may claim, in a running battle: the stats a profile's whole upgrade levels give
// its variant, up to the last level that passes, and the name its pilot joined with. A ship that
// claims more, or changes them in battle, is refused and its peer cut off; the others play on.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "game/ship/ShipCatalog.hpp"
#include "net/Relay.hpp"
#include "net/Session.hpp"

namespace orv::test {
namespace {

net::Relay& RelayOf(Battle& battle) {
    return *battle.runtime(0).Service<Session>()->relay();
}

bool Cut(Battle& battle, int peer) {
    Session* s = battle.runtime(peer).Service<Session>();
    return !s || s->state() == ConnectionState::Closed;
}

TEST(ShipClaims, StatsFromWholeUpgradeLevelsUpToTheBoundPassAndNoMore) {
    const auto top = static_cast<int>(kMaxUpgradeLevel);
    struct Case {
        const char* what;
        float type, level;
        Pilot::Values upgrades;
        bool cut;
    } const cases[] = {
        {"the last damage level that passes", 0, 1, {{ProfileKeys::kDamageLevel, top}}, false},
        {"the first that fails", 0, 1, {{ProfileKeys::kDamageLevel, top + 1}}, true},
        {"half a level", 0, 1, {{ProfileKeys::kDamageLevel, 2.5f}}, true},
        {"a negative level", 2, 20, {{ProfileKeys::kDamageLevel, -1}}, true},
        {"the last health level that passes", 0, 1, {{ProfileKeys::kMaxHealthLevel, top}}, false},
        {"the first that fails", 0, 1, {{ProfileKeys::kMaxHealthLevel, top + 1}}, true},
        {"a Yamato's at its level", 2, 100, {{ProfileKeys::kDamageLevel, 7}}, false},
        {"no variant: a level the catalog lacks", 0, 7, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Battle battle(2);
        SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
        ASSERT_NE(ann, nullptr);
        const float health = ann->health;
        Runtime& mal = battle.runtime(1);
        mal.profile().SetString(ProfileKeys::kPlayerName, "Mal");
        mal.profile().SetFloat(ProfileKeys::kShipType, c.type);
        mal.profile().SetFloat(ProfileKeys::kShipLevel, c.level);
        for (const auto& [key, value] : c.upgrades) mal.profile().SetFloat(key, value);
        mal.LoadSceneNow(2);
        battle.RunSeconds(2);
        EXPECT_EQ(Cut(battle, 1), c.cut);
        EXPECT_EQ(RelayOf(battle).stats().shipLies, c.cut ? 1u : 0u);
        EXPECT_EQ(battle.ShipOf(0, 1) != nullptr, !c.cut);  // Ann sees only a true ship
        EXPECT_EQ(ann->health, health);
        EXPECT_FALSE(Cut(battle, 0));
    }
}

TEST(ShipClaims, ANameOtherThanTheJoinedOneOrStatsChangedInBattleCutTheShipsPeer) {
    struct Case {
        const char* what;
        std::function<void(SpaceshipController&)> lie;
    } const cases[] = {
        {"a million laser damage", [](SpaceshipController& s) { s.laserDamage = 1e6f; }},
        {"one more laser damage",
         [](SpaceshipController& s) { s.laserDamage = s.laserDamage + 1; }},
        {"another pilot's name", [](SpaceshipController& s) { s.NetworkPlayerName = "Ann"; }},
        {"no name again", [](SpaceshipController& s) { s.NetworkPlayerName = ""; }},
        {"health beyond self-repair", [](SpaceshipController& s) { s.health = s.health + 10.0f; }},
        {"a laser size", [](SpaceshipController& s) { s.LASERSIZE = 3.0f; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Battle battle(2);
        SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
        SpaceshipController* mal = battle.Join(1, {"Mal", 0, 20});
        ASSERT_TRUE(ann && mal);
        mal->health = mal->health - 50.0f;  // a hit taken: health goes down as the game has it
        battle.RunSeconds(0.5);
        ASSERT_FALSE(Cut(battle, 1));
        c.lie(*mal);
        battle.RunSeconds(0.5);
        EXPECT_TRUE(Cut(battle, 1));
        EXPECT_EQ(RelayOf(battle).stats().shipLies, 1u);
        EXPECT_FALSE(Cut(battle, 0));
    }
}

TEST(ShipClaims, TheJoinedNameIsTheShipsNameAndABoltFromItNamesItsPilot) {
    Battle battle(2);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    // A profile name past the handshake's 32 bytes: the join and the ship cut it alike.
    const std::string name = std::string(31, 'M') + "\xC3\xA9" + "xyz";
    SpaceshipController* mal = battle.Join(1, {name, 0, 1});
    ASSERT_NE(mal, nullptr);
    battle.RunSeconds(1);
    EXPECT_EQ(mal->NetworkPlayerName.get().str(), std::string(31, 'M'));
    EXPECT_FALSE(Cut(battle, 1));
    EXPECT_EQ(RelayOf(battle).stats().shipLies, 0u);
    EXPECT_EQ(RelayOf(battle).Peers().at(1).name, std::string(31, 'M'));
}

}  // namespace
}  // namespace orv::test
