// Token buckets per address.
#include <gtest/gtest.h>

#include "backend/RateLimiter.hpp"

namespace orv {
namespace {

using namespace std::chrono_literals;

TEST(RateLimiter, RefillsOverTimePerAddress) {
    // Six a minute is one token every 10 seconds, and a full bucket holds two.
    RateLimiter limiter(/*perMinute=*/6, /*burst=*/2);
    const auto t0 = RateLimiter::Clock::time_point{} + 1h;
    EXPECT_TRUE(limiter.Allow("a", t0));
    EXPECT_TRUE(limiter.Allow("a", t0));
    EXPECT_FALSE(limiter.Allow("a", t0));
    EXPECT_TRUE(limiter.Allow("b", t0)) << "each address has its own bucket";
    // Nine seconds earn 0.9 of a token. The refusal must leave that fraction in place, or the call
    // one second later would fail too.
    EXPECT_FALSE(limiter.Allow("a", t0 + 9s));
    EXPECT_TRUE(limiter.Allow("a", t0 + 10s)) << "one token every ten seconds";
    EXPECT_FALSE(limiter.Allow("a", t0 + 10s));
    // The time since the last call would earn 359 tokens, but the bucket stops at two.
    EXPECT_TRUE(limiter.Allow("a", t0 + 1h));
    EXPECT_TRUE(limiter.Allow("a", t0 + 1h));
    EXPECT_FALSE(limiter.Allow("a", t0 + 1h)) << "never more than the burst";
}

}  // namespace
}  // namespace orv
