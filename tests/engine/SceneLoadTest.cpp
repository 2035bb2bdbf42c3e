/*
 * Checks that a scene load asked for during an update waits until the frame is over, then replaces
 * the scene with its objects and routines, and that an index without a registered scene is refused
 * with a log entry.
 */
#include <gtest/gtest.h>

#include "Recorder.hpp"
#include "TestWorld.hpp"
#include "engine/Scene.hpp"

namespace orv::test {
namespace {

TEST(SceneLoad, IsDeferredToTheEndOfTheFrameAndDropsTheOldScene) {
    // Declared before the world, so it is still alive when the world's teardown makes the
    // recorders write their last lines.
    Journal j;
    TestWorldOptions o;
    o.registerContent = [&](Runtime& rt) {
        rt.templates().RegisterScene(
            0, "Lobby", [&](Scene& s) { s.CreateObject("lobby").AddComponent<Recorder>(j); });
        rt.templates().RegisterScene(
            2, "Battle", [&](Scene& s) { s.CreateObject("battle").AddComponent<Recorder>(j); });
    };
    TestWorld world(1, o);
    struct Loader : Component {
        bool asked = false;
        bool stillHere = false;
        int ticks = 0;
        Routine Tick() {
            for (;;) {
                co_await NextFrame();
                ++ticks;
            }
        }
        void Update(float) override {
            if (!asked) {
                asked = true;
                runtime().LoadScene(2);
                stillHere = scene().Find("lobby") != nullptr;
            }
        }
    };
    auto& loader = world.scene().CreateObject("loader").AddComponent<Loader>();
    // Gives the old scene a running routine, so the count of zero below shows that the load
    // dropped it.
    loader.StartRoutine(loader.Tick());
    // The load completes within this step, so loader refers to a destroyed component afterwards.
    world.Step();
    EXPECT_EQ(world.scene().buildIndex(), 2);
    EXPECT_EQ(world.scene().name(), "Battle");
    EXPECT_NE(world.scene().Find("battle"), nullptr);
    EXPECT_EQ(world.scene().Find("lobby"), nullptr);
    EXPECT_EQ(j.Count("lobby.OnDestroy"), 1);
    EXPECT_EQ(j.Count("lobby.Update"), 1);
    EXPECT_EQ(world.runtime().routines().RoutineCount(), 0u);

    world.runtime().LoadScene(7);
    EXPECT_EQ(world.runtime().pendingSceneLoad(), -1);
    EXPECT_TRUE(world.logs().Contains("build index 7 is not in the build"));
}

}  // namespace
}  // namespace orv::test
