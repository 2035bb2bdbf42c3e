// The billboard, the spinner, the canvas binder, the test ship and the animation test.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "TestWorld.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/render/Animator.hpp"
#include "engine/render/Camera.hpp"
#include "engine/ui/Canvas.hpp"
#include "game/util/Animation_Test.hpp"
#include "game/util/LookAtCamera.hpp"
#include "game/util/RotateObject.hpp"
#include "game/util/SetCanvasCamera.hpp"
#include "game/util/Spaceship.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

// The rates are degrees per second about x, y and z, so after one second the angle equals the
// rate.
TEST(RotateObject, TurnsByItsRateInOneSecond) {
    struct Case {
        Vec3 axis;
        float degrees;
    } const cases[] = {{{1, 0, 0}, 10.0f}, {{0, 1, 0}, 20.0f}, {{0, 0, 1}, 5.0f}};
    for (const Case& c : cases) {
        TestWorld world;
        GameObject& o = world.scene().CreateObject("Stand");
        RotateObject& spin = o.AddComponent<RotateObject>();
        // One axis at a time, so the three angles can be read apart.
        spin.rotationSpeed = Vec3(10, 20, 5) * c.axis;
        world.RunSeconds(1.0);
        const Quat expected = glm::angleAxis(glm::radians(c.degrees), c.axis);
        // A quaternion and its negative are the same rotation, so the absolute dot product is
        // compared with 1. For 20 degrees about y both hold cos 10 and sin 10, and the squares add
        // up to 1.
        EXPECT_NEAR(std::abs(glm::dot(o.transform().rotation(), expected)), 1.0f, 1e-5f)
            << c.degrees;
    }
    TestWorld world;
    // The default rates are checked on a component that nobody has configured.
    EXPECT_EQ(world.scene().CreateObject("x").AddComponent<RotateObject>().rotationSpeed,
              Vec3(10, 20, 5));
}

TEST(LookAtCamera, FacesTheMainCameraWithWorldUp) {
    TestWorld world;
    Scene& scene = world.scene();
    GameObject& cam = scene.CreateObject("Main Camera");
    // The camera is tagged and complete before the label gets its component, because mainCamera is
    // expected to be filled at once, before any step.
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    cam.transform().SetPosition({0, 0, -10});
    GameObject& label = scene.CreateObject("Label");
    label.transform().SetPosition({10, 0, -10});
    LookAtCamera& billboard = label.AddComponent<LookAtCamera>();
    EXPECT_EQ(billboard.mainCamera.Get(), &cam);
    world.RunSteps(1);
    // From (10, 0, -10) to the camera at (0, 0, -10) is (-10, 0, 0), so forward is (-1, 0, 0).
    EXPECT_NEAR(Distance(label.transform().forward(), Vec3(-1, 0, 0)), 0.0f, 1e-5f);
    // Up stays at world up, so the label does not roll.
    EXPECT_NEAR(label.transform().up().y, 1.0f, 1e-5f);
    // The camera moves; the label follows it.
    cam.transform().SetPosition({10, 0, 0});
    world.RunSteps(1);
    // The camera is now 10 ahead on z, so forward becomes (0, 0, 1).
    EXPECT_NEAR(Distance(label.transform().forward(), Vec3(0, 0, 1)), 0.0f, 1e-5f);
}

// Four combinations of canvas mode and camera; the first is the one in which the canvas is
// changed. A warning is due just for an overlay canvas with no camera to bind.
TEST(SetCanvasCamera, BindsOnlyAnOverlayCanvasAndOnlyWithACamera) {
    struct Case {
        CanvasRenderMode mode;
        bool camera;
        CanvasRenderMode after;
        bool warned;
    } const cases[] = {
        {CanvasRenderMode::ScreenSpaceOverlay, true, CanvasRenderMode::ScreenSpaceCamera, false},
        {CanvasRenderMode::ScreenSpaceOverlay, false, CanvasRenderMode::ScreenSpaceOverlay, true},
        {CanvasRenderMode::ScreenSpaceCamera, true, CanvasRenderMode::ScreenSpaceCamera, false},
        {CanvasRenderMode::WorldSpace, true, CanvasRenderMode::WorldSpace, false},
    };
    for (const Case& c : cases) {
        TestWorld world;
        Scene& scene = world.scene();
        Camera* cam = nullptr;
        if (c.camera) {
            GameObject& camObj = scene.CreateObject("Main Camera");
            camObj.SetTag("MainCamera");
            cam = &camObj.AddComponent<Camera>();
        }
        GameObject& canvasObj = scene.CreateObject("Radar");
        Canvas& canvas = canvasObj.AddComponent<Canvas>();
        canvas.renderMode = c.mode;
        canvasObj.AddComponent<SetCanvasCamera>().radarCanvas = canvas;
        world.RunSteps(1);
        EXPECT_EQ(canvas.renderMode, c.after) << static_cast<int>(c.mode);
        // A camera is expected only where the mode was changed. A canvas that was already in
        // ScreenSpaceCamera mode keeps its empty worldCamera, even though a main camera exists.
        EXPECT_EQ(
            canvas.worldCamera.Get(),
            c.after == CanvasRenderMode::ScreenSpaceCamera && c.mode != c.after ? cam : nullptr);
        EXPECT_EQ(world.logs().Contains("No main camera found!"), c.warned);
    }
}

TEST(Spaceship, ThrustsAndLogsOnlyOnItsStateAuthority) {
    Battle battle(2);
    // Set on both peers before either joins, so the test objects are asked for before the battle
    // scene is used.
    for (int i = 0; i < 2; ++i) battle.runtime(i).settings().Set("BattleTestObjects", "true");
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    battle.RunSeconds(0.5);
    GameObject* testShip = battle.runtime(0).scene().Find("TestShip");
    ASSERT_NE(testShip, nullptr);
    ASSERT_TRUE(testShip->GetComponent<Spaceship>()->HasStateAuthority());
    // Clears what joining and the first half second logged, so the counts below cover the key
    // press alone.
    battle.logs(0).Clear();
    battle.logs(1).Clear();
    const double t = battle.runtime(0).time().time;
    // The key goes down 1 ms from now and is held for 20 ms, so that one step sees it; the single
    // "Applied Force" line after two steps confirms this.
    battle.input(0).HoldKey(Key::Space, t + 0.001, t + 0.021);
    // Bo presses the same key at the same offsets, so silence in his log comes from lacking
    // authority and not from lacking input.
    battle.input(1).HoldKey(Key::Space, t + 0.001, t + 0.021);
    battle.Step();
    // The test ship faces world forward; the velocity is read before the step integrates.
    EXPECT_TRUE(battle.logs(0).Contains("Applied Force: (0, 0, 10), New Velocity: (0, 0, 0)"))
        << battle.logs(0).Text();
    EXPECT_TRUE(battle.logs(0).Contains("Position: (0, 20, 60), Velocity: (0, 0, 0)"));
    battle.Step();
    // Speed gained is force times time over mass: 10 for 0.02 s on a mass of 1 gives 0.2. The
    // second step adds no thrust.
    EXPECT_NEAR(testShip->GetComponent<Rigidbody>()->velocity().z, 0.2f, 1e-5f);  // one step of 10
    EXPECT_EQ(battle.logs(0).Count("Applied Force"), 1);
    // The joiner holds a copy it does not own: no thrust, no lines.
    EXPECT_FALSE(battle.logs(1).Contains("Applied Force"));
    EXPECT_FALSE(battle.logs(1).Contains("Position: "));
}

// A ship without a Rigidbody warns at start and again when a force is asked for, and the call
// returns without moving anything.
TEST(Spaceship, WithoutABodyItStaysInert) {
    TestWorld world;
    GameObject& o = world.scene().CreateObject("Bare");
    Spaceship& ship = o.AddComponent<Spaceship>();
    world.RunSteps(1);
    EXPECT_TRUE(world.logs().Contains("[Spaceship] Bare has no Rigidbody."));
    ship.ApplyForce({0, 0, 1}, 10);
    EXPECT_TRUE(world.logs().Contains("No Rigidbody assigned; no force can be applied."));
}

TEST(Animation_Test, CrossFadesToEachClip) {
    TestWorld world;
    GameObject& o = world.scene().CreateObject("Monster");
    Animator& anim = o.AddComponent<Animator>();
    Animation_Test& test = o.AddComponent<Animation_Test>();
    // One step runs before the first call, so the component has been through its start-up.
    world.RunSteps(1);
    // Pairs each method with its clip through member pointers, so a new animation needs just one
    // more row.
    struct Case {
        void (Animation_Test::*play)();
        const char* clip;
    } const cases[] = {{&Animation_Test::RunAni, "Anim_Run"},
                       {&Animation_Test::AttackAni, "Anim_Attack"},
                       {&Animation_Test::DamageAni, "Anim_Damage"},
                       {&Animation_Test::DeathAni, "Anim_Death"},
                       {&Animation_Test::IdleAni, "Anim_Idle"}};
    for (const Case& c : cases) {
        (test.*c.play)();
        // Read straight after the call with no step between: the new clip counts as current from
        // the moment the cross-fade begins.
        EXPECT_EQ(anim.currentClip(), c.clip);
    }
    // Without an animation player, nothing happens and nothing breaks.
    Animation_Test& bare = world.scene().CreateObject("Bare").AddComponent<Animation_Test>();
    world.RunSteps(1);
    // There is nothing to compare here; the test passes if the call returns.
    bare.RunAni();
}

}  // namespace
}  // namespace orv::test
