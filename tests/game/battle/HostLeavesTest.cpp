// A listen host that leaves by its menu tells every player: each one's battle ends at once
// with the reason, and each goes back to its hangar.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "engine/Scene.hpp"
#include "net/Session.hpp"

namespace orv::test {
namespace {

TEST(HostLeaves, ByTheMenuEveryPlayerIsToldAndReturnsToTheHangar) {
    Battle battle(3);
    SpaceshipController* host = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(host, nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(2, {"Cy", 0, 1}), nullptr);
    battle.RunSeconds(0.5);
    host->backToLobby();
    // Told, not timed out: well within the link's time-out, and without a try to rejoin.
    ASSERT_TRUE(battle.RunUntil(
        [&] {
            return battle.runtime(1).scene().buildIndex() == 1 &&
                   battle.runtime(2).scene().buildIndex() == 1;
        },
        2.0));
    for (int i : {1, 2}) {
        Runtime& rt = battle.runtime(i);
        EXPECT_EQ(rt.settings().Get("SessionEnd"), "lost");
        EXPECT_NE(rt.settings().Get("SessionMessage").find("The host left the session"),
                  std::string::npos)
            << rt.settings().Get("SessionMessage");
        EXPECT_FALSE(battle.logs(i).Contains("reconnecting")) << battle.logs(i).Text();
    }
}

}  // namespace
}  // namespace orv::test
