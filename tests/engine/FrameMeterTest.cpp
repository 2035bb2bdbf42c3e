// The frame figures the netgraph and a run's report show: frames per second from the spacing
// of frame starts, each frame's work at its median and 95th percentile, over the last seconds
// and over the whole run.
#include <gtest/gtest.h>

#include "engine/FrameMeter.hpp"

namespace orv {
namespace {

TEST(FrameMeter, CountsFramesAndTheirWorkOverTheWindowAndTheWholeRun) {
    FrameMeter meter;
    EXPECT_EQ(meter.Recent().frames, 0u);
    EXPECT_EQ(meter.Whole().fps, 0.0);
    // Ten seconds at 50 frames a second taking 8 ms each, one frame in ten taking 30 ms;
    // then two seconds at 25 frames a second taking 30 ms.
    double t = 100.0;
    for (int i = 0; i < 500; ++i, t += 0.02) meter.Record(t, i % 10 == 0 ? 0.030 : 0.008);
    const FrameFigures fast = meter.Recent();
    EXPECT_NEAR(fast.fps, 50.0, 0.5);
    EXPECT_NEAR(fast.frameMsMedian, 20.0, 0.01);
    EXPECT_NEAR(fast.workMsMedian, 8.0, 0.01);
    EXPECT_NEAR(fast.workMsP95, 30.0, 0.01);
    for (int i = 0; i < 50; ++i, t += 0.04) meter.Record(t, 0.030);
    const FrameFigures slow = meter.Recent();
    EXPECT_NEAR(slow.fps, 25.0, 0.5);
    EXPECT_NEAR(slow.workMsMedian, 30.0, 0.01);
    const FrameFigures whole = meter.Whole();
    EXPECT_EQ(whole.frames, 550u);
    EXPECT_NEAR(whole.fps, 549.0 / (500 * 0.02 + 49 * 0.04), 0.01);
    EXPECT_NEAR(whole.workMsMedian, 8.0, 0.1);
    EXPECT_NEAR(whole.frameMsMedian, 20.0, 0.1);
    EXPECT_NEAR(whole.workMsP95, 30.0, 0.1);
}

TEST(FrameMeter, StallsBeyondTheLongestBinStillCount) {
    FrameMeter meter;
    meter.Record(0.0, 5.0);
    meter.Record(5.0, 5.0);
    meter.Record(10.0, 0.001);
    meter.Record(10.01, 0.001);
    EXPECT_EQ(meter.Whole().frames, 4u);
    EXPECT_GE(meter.Whole().workMsP95, 999.0);
    EXPECT_NEAR(meter.Recent().fps, 100.0, 0.5);  // the stalls fell out of the window
    EXPECT_NEAR(meter.Recent().workMsMedian, 1.0, 0.01);
}

}  // namespace
}  // namespace orv
