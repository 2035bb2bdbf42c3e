// The link figures the connection indicator shows, from sessions stepped on the fixed clock:
// a clean link loses nothing either way, and a link that loses a fifth of the datagrams each
// way reads about a fifth both ways, over the in-process hub and over ENet on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "ChildProcess.hpp"
#include "NetTestWorld.hpp"
#include "net/EnetNetwork.hpp"
#include "net/LossyNetwork.hpp"

namespace orv::test {
namespace {

struct Figures {
    double in = 0.0, out = 0.0;  // mean over the readings
    double worstIn = 0.0, worstOut = 0.0;
};

// Host (peer 0) and joiner (peer 1) for `seconds`, read once a second after the first few.
Figures Read(NetTestWorld& w, int peer, int seconds) {
    Figures f;
    int readings = 0;
    for (int s = 0; s < seconds; ++s) {
        w.RunSeconds(1.0);
        if (s < 6) continue;  // the loss window fills first
        const net::LinkQuality q = w.session(peer).linkQuality();
        f.in += q.lossPercent;
        f.out += q.outLossPercent;
        f.worstIn = std::max(f.worstIn, q.lossPercent);
        f.worstOut = std::max(f.worstOut, q.outLossPercent);
        ++readings;
    }
    f.in /= readings;
    f.out /= readings;
    return f;
}

TEST(LinkFigures, ACleanLinkLosesNothingAndAFifthLostReadsAboutAFifthBothWays) {
    struct Case {
        const char* name;
        bool enet;
        double loss;
    };
    for (const Case c :
         {Case{"hub", false, 0.0}, Case{"hub", false, 0.2}, Case{"ENet on loopback", true, 0.0},
          Case{"ENet on loopback", true, 0.2}}) {
        SCOPED_TRACE(std::string(c.name) + " losing " + std::to_string(c.loss));
        NetTestOptions o;
        if (c.enet) {
            // The game's own path: ENet, with the simulated loss of SessionSimulatedLoss.
            o.network = std::make_shared<net::EnetNetwork>();
            if (c.loss > 0.0) o.network = std::make_shared<net::LossyNetwork>(o.network, c.loss);
            o.port = static_cast<std::uint16_t>(FreeUdpPort());
        } else {
            o.link.loss = c.loss;
        }
        NetTestWorld w(o);
        ASSERT_TRUE(w.ConnectAll());
        for (int peer = 0; peer < 2; ++peer) {
            const Figures f = Read(w, peer, 16);
            if (c.loss == 0.0) {
                EXPECT_EQ(f.worstIn, 0.0) << "peer " << peer;
                EXPECT_EQ(f.worstOut, 0.0) << "peer " << peer;
            } else {
                EXPECT_NEAR(f.in, 20.0, 5.0) << "peer " << peer;
                EXPECT_NEAR(f.out, 20.0, 6.0) << "peer " << peer;
            }
        }
    }
}

}  // namespace
}  // namespace orv::test
