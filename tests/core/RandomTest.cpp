/*
 * Pins down the contract of the seeded generator: integer ranges leave out their upper bound,
 * float ranges keep both ends and take them in either order, and one seed replays one sequence.
 */
#include "core/Random.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orv {
namespace {

TEST(Random, IntegersAreHalfOpenAndCoverTheRange) {
    Random r(7);
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int v = r.Range(1, 11);
        ASSERT_GE(v, 1);
        ASSERT_LT(v, 11);
        seen.insert(v);
    }
    // Range(1, 11) can give 1 to 10, so ten distinct values.
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(r.Range(5, 5), 5);
    // With no value to choose from, an integer range gives back its first argument.
    EXPECT_EQ(r.Range(5, 2), 5);
}

TEST(Random, RealsAreClosedAndAcceptReversedBounds) {
    Random r(9);
    for (int i = 0; i < 2000; ++i) {
        float v = r.Range(-2.0f, 3.0f);
        ASSERT_GE(v, -2.0f);
        ASSERT_LE(v, 3.0f);
        float w = r.Range(3.0f, -2.0f);
        ASSERT_GE(w, -2.0f);
        ASSERT_LE(w, 3.0f);
    }
}

TEST(Random, SameSeedSameSequence) {
    Random a(42), b(42), c(43);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
        auto x = a.Next();
        EXPECT_EQ(x, b.Next());
        differs |= x != c.Next();
    }
    EXPECT_TRUE(differs);
}

}  // namespace
}  // namespace orv
