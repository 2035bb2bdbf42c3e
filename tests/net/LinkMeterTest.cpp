// What the HUD's link figures say of a link with known loss, spacing and rates.
#include <gtest/gtest.h>

#include "core/Random.hpp"
#include "net/LinkMeter.hpp"

namespace orv::net {
namespace {

TEST(LinkMeter, ReadsLossGapsRatesAndSilenceFromTheNumbering) {
    struct Case {
        int missingEvery;  // every n-th datagram never arrives (0: none)
        double loss;
    };
    for (const Case c : {Case{0, 0.0}, Case{5, 20.0}, Case{2, 50.0}}) {
        LinkMeter m;
        double now = 0.0;
        for (std::uint64_t n = 1; n <= 500; ++n, now += 0.02) {
            m.Sent(now, 40);
            if (c.missingEvery && n % c.missingEvery == 0) continue;
            m.Received(now, n, 100);
        }
        const LinkQuality q = m.Quality(now, 0.08);
        EXPECT_NEAR(q.lossPercent, c.loss, 1.5) << c.missingEvery;
        EXPECT_DOUBLE_EQ(q.rttMs, 80.0);
        EXPECT_NEAR(q.bytesOutPerSecond, 40 * 50, 60);
        EXPECT_NEAR(q.bytesInPerSecond, 100 * 50 * (1 - c.loss / 100), 150);
        EXPECT_EQ(q.gaps,
                  c.missingEvery ? 500u / c.missingEvery - (500 % c.missingEvery == 0) : 0u);
        // Steady spacing has no jitter; a silent link shows as one long gap.
        if (c.missingEvery == 0) {
            EXPECT_LT(q.jitterMs, 0.5);
        }
        EXPECT_GT(m.Quality(now + 3.0, 0.08).worstGapMs, 2900.0);
    }
}

TEST(LinkMeter, LateAndUnevenArrivalsCountOnceAndShowAsJitter) {
    LinkMeter m;
    Random r(3);
    double now = 0.0;
    for (std::uint64_t n = 1; n <= 300; ++n) {
        now += 0.02 + r.Range(0.0f, 0.03f);
        // Every tenth datagram arrives behind the next one.
        const std::uint64_t number = n % 10 == 0 ? n + 1 : n % 10 == 1 && n > 1 ? n - 1 : n;
        m.Received(now, number, 50);
    }
    const LinkQuality q = m.Quality(now, 0.05);
    EXPECT_NEAR(q.lossPercent, 0.0, 2.5);  // a pair split by the window edge
    EXPECT_GT(q.jitterMs, 3.0);
}

}  // namespace
}  // namespace orv::net
