// The pilot's name over every ship, on every peer.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "engine/GameObject.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/TextLabel3D.hpp"
#include "game/hud/PlayerName.hpp"

namespace orv::test {
namespace {

// Missing parts come back as marker text, so a failed comparison prints whether the ship or its
// tag was absent.
std::string TagOf(SpaceshipController* ship) {
    if (!ship) return "<no ship>";
    PlayerName* tag = ship->gameObject().GetComponent<PlayerName>();
    return tag && tag->playerNickNameTM ? tag->playerNickNameTM->text : "<no tag>";
}

TEST(NameTag, ShowsEveryPilotOnEveryPeerCutTo32Characters) {
    Battle battle(2);
    // Eight characters over the limit: 40 go in and 32 must show.
    const std::string longName(40, 'L');
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(1, {longName, 1, 20}), nullptr);
    battle.RunSeconds(0.5);
    // Two viewers times two ships gives four tags, each pilot's view of their own ship included.
    for (int viewer = 0; viewer < 2; ++viewer) {
        EXPECT_EQ(TagOf(battle.ShipOf(viewer, 0)), "Ann") << "on peer " << viewer;
        EXPECT_EQ(TagOf(battle.ShipOf(viewer, 1)), std::string(32, 'L')) << "on peer " << viewer;
    }
    EXPECT_TRUE(battle.logs(0).Contains("Player name updated: " + std::string(32, 'L')));
}

TEST(NameTag, ALateJoinerShowsTheNamesAtOnce) {
    Battle battle(3);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    battle.RunSeconds(1);
    ASSERT_NE(battle.Join(2, {"Cy", 0, 1}), nullptr);
    // Nothing runs between Join and these checks, so the names must already be there when Join
    // returns.
    EXPECT_EQ(TagOf(battle.ShipOf(2, 0)), "Ann");
    EXPECT_EQ(TagOf(battle.ShipOf(2, 1)), "Bo");
    // The other direction needs time: Cy's name has to travel to a peer that was already flying.
    battle.RunSeconds(0.5);
    EXPECT_EQ(TagOf(battle.ShipOf(0, 2)), "Cy");
    // The same name again raises no callback.
    const int updates = battle.logs(0).Count("Player name updated: Ann");
    battle.ShipOf(0, 0)->gameObject().GetComponent<PlayerName>()->NetworkPlayerName =
        FixedString32("Ann");
    // Gives a callback time to reach the log, so that an unchanged count means none was raised.
    battle.RunSeconds(0.2);
    EXPECT_EQ(battle.logs(0).Count("Player name updated: Ann"), updates);
}

TEST(NameTag, APilotWithoutANameIsNotLetIntoTheBattle) {
    // An empty name names nobody: the relay turns the join away and says why.
    Battle battle(1, 7, {}, true);
    // The empty name goes straight into the profile and the battle scene is loaded directly,
    // without Battle's Join.
    battle.runtime(0).profile().SetString(ProfileKeys::kPlayerName, "");
    battle.runtime(0).LoadSceneNow(2);
    ASSERT_TRUE(battle.RunUntil(
        [&] {
            return battle.logs(0).Contains(
                "this pilot name cannot be used: a pilot name is needed");
        },
        3));
    // The log line shows only the refusal; this checks that no ship was left behind for the pilot.
    EXPECT_EQ(battle.ShipOf(0, 0), nullptr);
}

}  // namespace
}  // namespace orv::test
