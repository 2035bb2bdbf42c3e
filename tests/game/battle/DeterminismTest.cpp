// The same seed and the same input give the same battle, on every peer, over a lossy link.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"

namespace orv::test {
namespace {

const Vec3 kQuietCorner{0, 2000, 0};

// Ann and Bo face each other 30 units apart and fight for `seconds`: both fire, Ann thrusts
// and looks around, Bo boosts. Hits draw the random bonus; the lossy link draws its own.
std::uint64_t FightAndHash(std::uint64_t seed, double seconds) {
    const net::LinkConditions link{
        .latency = 0.03, .jitter = 0.02, .loss = 0.05, .duplicate = 0.02, .reorder = 0.05};
    Battle battle(2, seed, link);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1});
    if (!ann || !bo) return 0;
    battle.Place(0, kQuietCorner, kQuietCorner + Vec3(0, 0, 30));
    battle.Place(1, kQuietCorner + Vec3(0, 0, 30), kQuietCorner);
    battle.RunSeconds(0.5);
    const double t = battle.world().now();
    battle.input(0).HoldKey(Key::F, t, t + seconds);
    battle.input(1).HoldKey(Key::F, t, t + seconds);
    battle.input(0).HoldKey(Key::W, t + 1, t + 2);
    battle.input(0).MouseAxes(t + 2, {0.5f, -0.25f});
    battle.input(1).HoldKey(Key::R, t + 3, t + 4);
    battle.RunSeconds(seconds);
    EXPECT_LT(ann->health, ann->MaxHealth) << "Bo's shots should hit";
    EXPECT_LT(bo->health, bo->MaxHealth) << "Ann's shots should hit";
    return battle.StateHash();
}

TEST(BattleDeterminism, TheSameSeedAndInputEndWithTheSameStateHash) {
    const std::uint64_t first = FightAndHash(21, 12);
    ASSERT_NE(first, 0u) << "the pilots did not join";
    EXPECT_EQ(FightAndHash(21, 12), first);
    // The hash sees what the seed changes: another seed, another battle.
    EXPECT_NE(FightAndHash(22, 12), first);
}

}  // namespace
}  // namespace orv::test
