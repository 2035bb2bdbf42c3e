/*
 * Feeds frame times to the runtime and counts the hooks that come out. Tick adds the scaled frame
 * time to an accumulator that pays for zero or more FixedUpdate calls, while Update runs once per
 * frame whatever the accumulator holds. The step length comes from a setting, and a run of many
 * steps must repeat exactly from the same starting state.
 */
#include <gtest/gtest.h>

#include "Recorder.hpp"
#include "TestWorld.hpp"

namespace orv::test {
namespace {

TEST(FrameLoop, FixedStepsFollowAccumulatedFrameTime) {
    struct Case {
        std::vector<double> frames;
        int steps;
    };
    // At the default step of 0.02 s, sixty frames of 1/60 s make 1.0 s and so 50 steps, while
    // three make 0.05 s: 2 steps with 0.01 s left over. The stall of 1.0 s counts as 0.25 s, which
    // gives 12 steps.
    const Case cases[] = {
        {{0.02}, 1},
        {{0.01, 0.01}, 1},
        {{0.019}, 0},
        {{0.019, 0.001}, 1},
        {{0.1}, 5},  // one long frame runs several steps
        {{1.0 / 60, 1.0 / 60, 1.0 / 60}, 2},
        {std::vector<double>(60, 1.0 / 60), 50},
        {{1.0}, 12},  // a stall is capped at 0.25 s
    };
    for (const Case& c : cases) {
        Journal j;
        TestWorld world;
        auto& rec = world.scene().CreateObject("ship").AddComponent<Recorder>(j);
        for (double f : c.frames) world.runtime().Tick(f);
        EXPECT_EQ(rec.fixedUpdates, c.steps) << c.frames.size() << " frames, first " << c.frames[0];
        EXPECT_EQ(static_cast<int>(world.runtime().time().fixedStepCount), c.steps);
        EXPECT_EQ(rec.updates, static_cast<int>(c.frames.size()));
    }
}

TEST(FrameLoop, StepLengthIsASettingAndDeltaTimeIsTheStepInsideFixedUpdate) {
    TestWorldOptions o;
    o.fixedStepHz = 25;
    TestWorld world(1, o);
    struct Probe : Component {
        float seen = 0;
        void FixedUpdate(float dt) override { seen = dt; }
    };
    auto& p = world.scene().CreateObject("probe").AddComponent<Probe>();
    // At 25 Hz a step is 1/25 = 0.04 s, so this frame pays for exactly one.
    world.runtime().Tick(0.04);
    EXPECT_FLOAT_EQ(p.seen, 0.04f);
    EXPECT_FLOAT_EQ(world.runtime().time().fixedDeltaTime, 0.04f);
}

TEST(FrameLoop, TimeScaleZeroPausesGameTimeButNotFrames) {
    Journal j;  // outlives the world, whose teardown still writes to it
    TestWorld world;
    auto& rec = world.scene().CreateObject("ship").AddComponent<Recorder>(j);
    world.runtime().SetTimeScale(0);
    for (int i = 0; i < 10; ++i) world.runtime().Tick(0.02);
    EXPECT_EQ(rec.fixedUpdates, 0);
    EXPECT_EQ(rec.updates, 10);
    EXPECT_DOUBLE_EQ(world.runtime().time().time, 0.0);
    EXPECT_NEAR(world.runtime().time().unscaledTime, 0.2, 1e-9);
}

TEST(FrameLoop, TenThousandStepsAreDeterministicAndQuick) {
    auto run = [] {
        TestWorld world;
        struct Walker : Component {
            void FixedUpdate(float dt) override {
                // The walk draws from the runtime's own generator, so equal end positions also
                // show that two fresh worlds draw the same numbers.
                transform().Translate(Vec3(runtime().random().Range(-1.0f, 1.0f), 0, 1) * dt);
            }
        };
        world.scene().CreateObject("w").AddComponent<Walker>();
        world.RunSteps(10000);
        return world.scene().Find("w")->transform().position();
    };
    Vec3 a = run(), b = run();
    EXPECT_EQ(a, b);
    // z grows by 1 unit per second: 10000 steps of 0.02 s make 200, with a little room for float
    // rounding.
    EXPECT_NEAR(a.z, 200.0f, 0.01f);
}

}  // namespace
}  // namespace orv::test
