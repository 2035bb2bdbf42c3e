/*
 * Checks how coroutine routines and named delayed calls advance with the simulated clock. Each
 * test starts them on a component in its own TestWorld, advances the world by steps or seconds,
 * and then looks at what was logged and how many routines are left.
 */
#include <gtest/gtest.h>

#include "TestWorld.hpp"
#include "engine/Scene.hpp"

namespace orv::test {
namespace {

struct Sequencer : Component {
    std::vector<std::string> log;
    double started = -1;
    Routine Run(double wait) {
        log.push_back("begin");
        co_await Wait(wait);
        // Rounded to whole milliseconds, so a time summed from many small steps still compares as
        // plain text.
        log.push_back("waited@" + std::to_string(std::lround(runtime().time().time * 1000)));
        co_await NextFrame();
        log.push_back("next");
    }
    Routine Forever() {
        for (;;) {
            co_await Wait(0.1);
            log.push_back("tick");
        }
    }
};

TEST(Routine, RunsToFirstWaitAtOnceThenResumesWhenDue) {
    TestWorld world;
    auto& seq = world.scene().CreateObject("s").AddComponent<Sequencer>();
    seq.StartRoutine(seq.Run(0.5));
    EXPECT_EQ(seq.log, (std::vector<std::string>{"begin"}));
    // 0.48 s stops short of the 0.5 s wait and the next 0.02 s completes it, so a resume that is
    // early or late by a step of that size fails.
    world.RunSeconds(0.48);
    EXPECT_EQ(seq.log.size(), 1u);
    world.RunSeconds(0.02);
    ASSERT_EQ(seq.log.size(), 2u);
    EXPECT_EQ(seq.log[1], "waited@500");
    world.Step();
    EXPECT_EQ(seq.log.back(), "next");
    EXPECT_EQ(world.runtime().routines().RoutineCount(), 0u);
}

TEST(Routine, ZeroWaitStillYieldsAFrame) {
    TestWorld world;
    auto& seq = world.scene().CreateObject("s").AddComponent<Sequencer>();
    seq.StartRoutine(seq.Run(0.0));
    EXPECT_EQ(seq.log.size(), 1u);
    world.Step();
    EXPECT_EQ(seq.log.size(), 2u);
}

TEST(Routine, DestroyedOwnerDropsItsRoutinesAndDelayedCalls) {
    TestWorld world;
    GameObject& o = world.scene().CreateObject("s");
    auto& seq = o.AddComponent<Sequencer>();
    seq.StartRoutine(seq.Forever());
    int calls = 0;
    seq.Invoke("later", 1.0f, [&] { ++calls; });
    // Ticks fall due at 0.1, 0.2 and 0.3 s, hence three entries, while the call set for 1 s is
    // still waiting.
    world.RunSeconds(0.35);
    EXPECT_EQ(seq.log.size(), 3u);
    EXPECT_TRUE(seq.IsInvoking("later"));
    world.scene().Destroy(o);
    // Runs well past the 1 s due time, so a call that outlived its owner would show in calls. From
    // here seq must not be used, as its object has been destroyed.
    world.RunSeconds(2);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(world.runtime().routines().RoutineCount(), 0u);
}

TEST(Routine, StopRoutineAndStopAllRoutinesFromInside) {
    TestWorld world;
    struct SelfStopper : Component {
        int ticks = 0;
        Routine Run() {
            for (;;) {
                co_await NextFrame();
                // Stops the routine while its own body is running. The loop still reaches its next
                // co_await but is not resumed, so ticks stays at 3 for the rest of the ten steps.
                if (++ticks == 3) StopAllRoutines();
            }
        }
    };
    auto& s = world.scene().CreateObject("s").AddComponent<SelfStopper>();
    RoutineId id = s.StartRoutine(s.Run());
    EXPECT_NE(id, 0u);
    world.RunSteps(10);
    EXPECT_EQ(s.ticks, 3);
    EXPECT_EQ(world.runtime().routines().RoutineCount(), 0u);

    auto& seq = world.scene().CreateObject("t").AddComponent<Sequencer>();
    RoutineId f = seq.StartRoutine(seq.Forever());
    // Long enough for the ticks at 0.1 and 0.2 s; the further second after the stop must add none.
    world.RunSeconds(0.25);
    seq.StopRoutine(f);
    world.RunSeconds(1);
    EXPECT_EQ(seq.log.size(), 2u);
}

TEST(Routine, AwaitsAnAsyncResult) {
    TestWorld world;
    struct Waiter : Component {
        Async<int> pending;
        int got = -1;
        Routine Run() { got = co_await pending; }
    };
    auto& w = world.scene().CreateObject("w").AddComponent<Waiter>();
    w.StartRoutine(w.Run());
    world.RunSteps(5);
    EXPECT_EQ(w.got, -1);
    w.pending.Complete(42);
    world.Step();
    EXPECT_EQ(w.got, 42);
}

TEST(DelayedCall, RunsOnceWhenDueAndCanBeCancelledByName) {
    TestWorld world;
    auto& c = world.scene().CreateObject("c").AddComponent<Sequencer>();
    std::vector<std::string> calls;
    c.Invoke("a", 0.2f, [&] { calls.push_back("a"); });
    c.Invoke("b", 0.1f, [&] { calls.push_back("b"); });
    c.Invoke("c", 0.3f, [&] { calls.push_back("c"); });
    c.CancelInvoke("c");
    c.InvokeRepeating("r", 0.1f, 0.1f, [&] { calls.push_back("r"); });
    world.RunSeconds(0.25);
    // b and r are both due at 0.1 s, a and the second r at 0.2 s; each pair runs in the order in
    // which the calls were first requested. The third r would come at 0.3 s.
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "r", "a", "r"}));
    EXPECT_FALSE(c.IsInvoking("c"));
    EXPECT_TRUE(c.IsInvoking("r"));
}

}  // namespace
}  // namespace orv::test
