// Rigid body motion: forces, velocity, teleports and rotations, kinematic bodies,
// interpolation and collider bounds.
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestScene.hpp"

namespace orv::test {
namespace {

using Lines = std::vector<std::string>;

// Adds the same push on each fixed step, so the speed gained after n steps is the sum of n equal
// shares. The Rigidbody lookup is used without a null check, so the object needs its body before
// the first step runs.
class Pusher : public Component {
public:
    Vec3 force{0.0f};
    ForceMode mode = ForceMode::Acceleration;
    void FixedUpdate(float) override { GetComponent<Rigidbody>()->AddForce(force, mode); }
};

TEST(Rigidbody, AccelerationModeIgnoresMassAndForceModeDoesNot) {
    // The masses span more than four orders of magnitude. Under ForceMode::Force the final speed
    // is 10 / mass, so it runs from 1000 m/s at 0.01 down to 0.04 m/s at 250, while Acceleration
    // gives 10 m/s for all three.
    for (float mass : {0.01f, 1.0f, 250.0f}) {
        SCOPED_TRACE(mass);
        PhysicsTestScene t;
        GameObject& a = t.Object("a", {0, 0, 0});
        Rigidbody& accel = t.Body(a);
        accel.SetMass(mass);
        t.Shape<SphereCollider>(a, false, 0.5f);
        auto& pa = a.AddComponent<Pusher>();
        pa.force = {0, 0, 10};
        // This body sits 100 m to the side and has no collider, so the two bodies cannot disturb
        // each other while both move along Z.
        GameObject& f = t.Object("f", {100, 0, 0});
        Rigidbody& force = t.Body(f);
        force.SetMass(mass);
        auto& pf = f.AddComponent<Pusher>();
        pf.force = {0, 0, 10};
        pf.mode = ForceMode::Force;

        t.runtime.RunSteps(50);
        // Velocity grows by 10 m/s² × 0.02 s a step.
        EXPECT_NEAR(accel.velocity().z, 10.0f, 1e-3f);
        // The tolerance scales with the expected speed. A fixed 1e-3 would be a loose check on
        // 0.04 m/s and a very tight one on 1000 m/s.
        EXPECT_NEAR(force.velocity().z, 10.0f / mass, 1e-3f / mass);
        // Semi-implicit: x = Σ v_n Δt = 0.2 Δt Σ n.
        EXPECT_NEAR(a.transform().position().z, 0.2f * 0.02f * (50 * 51 / 2), 1e-3f);
    }
}

TEST(Rigidbody, AForceShowsInTheVelocityOnlyAfterTheStep) {
    PhysicsTestScene t;
    GameObject& a = t.Object("a", {0, 0, 0});
    Rigidbody& rb = t.Body(a, {1, 0, 0});
    t.runtime.RunSteps(1);
    // The push is queued: one step turns 50 m/s² into 50 × 0.02 = 1 m/s, and until then the
    // velocity still reads as it did before.
    rb.AddForce({0, 50, 0}, ForceMode::Acceleration);
    EXPECT_EQ(rb.velocity(), Vec3(1, 0, 0));
    t.runtime.RunSteps(1);
    EXPECT_NEAR(rb.velocity().y, 1.0f, 1e-5f);
    // VelocityChange adds its 3 m/s whole, scaled neither by the step length nor by mass. It is
    // queued before the velocity is written, so the result (0, 0, 3) proves that the write wiped
    // the old x and y speeds but not the queue.
    rb.AddForce({0, 0, 3}, ForceMode::VelocityChange);
    rb.SetVelocity({0, 0, 0});  // queued forces still apply on top of a written velocity
    t.runtime.RunSteps(1);
    EXPECT_EQ(rb.velocity(), Vec3(0, 0, 3));
}

TEST(Rigidbody, TeleportsAndRotationWritesAreSeenByTheNextContactTest) {
    PhysicsTestScene t;
    GameObject& area = t.Object("area", {0, 0, 4});
    t.Shape<SphereCollider>(area, true, 0.5f);
    ContactLog& log = t.Log(area);
    // A 10 m rod along X at the origin; turned about Y it reaches the area.
    GameObject& rod = t.Object("rod", {0, 0, 0});
    Rigidbody& rb = t.Body(rod);
    t.Shape<BoxCollider>(rod, false, Vec3(10.0f, 0.2f, 0.2f));
    // These two steps are without contact because the rod lies along X, 4 m from the area. They
    // also make the next step number 3, which the expected log relies on.
    t.runtime.RunSteps(2);
    EXPECT_TRUE(log.lines.empty());

    // The rod's half length is 5 m, so once turned it spans z = -5 to 5 and covers the area at z =
    // 4.
    rod.transform().SetRotation(AngleAxis(90.0f, kUp));  // look control writes the object
    t.runtime.RunSteps(1);
    // Turning back to lie along X pulls the rod out of the area, which gives the exit at step 4.
    rb.SetRotation(QuatIdentity());  // and the body's own rotation
    t.runtime.RunSteps(1);
    // The rod still lies along X, so at z = 4 it runs straight through the area's centre.
    rod.transform().SetPosition({0, 0, 4});  // teleport onto it
    t.runtime.RunSteps(1);
    rod.transform().SetPosition({0, 50, 0});
    t.runtime.RunSteps(1);
    EXPECT_EQ(log.lines, (Lines{"enter rod@3", "exit rod@4", "enter rod@5", "exit rod@6"}));
    // The body kept the written pose.
    EXPECT_NEAR(rod.transform().position().y, 50.0f, 1e-5f);
    EXPECT_LT(AngleBetween(rod.transform().rotation(), QuatIdentity()), 1e-3f);

    // A static collider moved by game code counts too.
    area.transform().SetPosition({0, 50, 0});
    // The rod has rested at y = 50 since step 6, so moving the area there must produce an entry
    // with no write to the body at all.
    t.runtime.RunSteps(1);
    EXPECT_EQ(log.lines.back(), "enter rod@7");
}

TEST(Rigidbody, WritesInsideFixedUpdateAreSeenInThatStep) {
    PhysicsTestScene t;
    // Moves its object once, from inside the step itself, at the same step number the contact log
    // prints.
    struct Jumper : Component {
        void FixedUpdate(float) override {
            if (runtime().time().fixedStepCount == 3) transform().SetPosition({0, 0, 0});
        }
    };
    GameObject& area = t.Object("area", {0, 0, 0});
    t.Shape<SphereCollider>(area, true, 1.0f);
    ContactLog& log = t.Log(area);
    // At 30 m the two spheres of radius 1 cannot touch. An entry at step 3 therefore shows that
    // the contact test ran after FixedUpdate in that step; a late pickup would read @4.
    GameObject& ship = t.Object("ship", {0, 30, 0});
    t.Body(ship);
    t.Shape<SphereCollider>(ship, false, 1.0f);
    ship.AddComponent<Jumper>();
    t.runtime.RunSteps(5);
    EXPECT_EQ(log.lines, Lines{"enter ship@3"});
}

TEST(Rigidbody, NeverSleepsAndSpinsUnderAngularVelocity) {
    PhysicsTestScene t;
    GameObject& a = t.Object("a", {0, 0, 0});
    Rigidbody& rb = t.Body(a);
    t.Shape<BoxCollider>(a, false, Vec3(1.0f));
    // If a long rest put the body to sleep, the velocities written next might not move it.
    t.runtime.RunSteps(500);  // ten seconds at rest
    rb.SetVelocity({0, 0, 2});
    rb.SetAngularVelocity({0, 3.14159265f, 0});  // half a turn a second
    // 25 steps are half a second: 2 m/s gives z = 1, and half a turn a second gives 90°.
    t.runtime.RunSteps(25);
    EXPECT_NEAR(a.transform().position().z, 1.0f, 1e-4f);
    EXPECT_NEAR(AngleBetween(a.transform().rotation(), QuatIdentity()), 90.0f, 0.5f);
}

TEST(Rigidbody, KinematicBodiesFollowTheirTransformAndIgnoreVelocity) {
    PhysicsTestScene t;
    GameObject& k = t.Object("k", {0, 0, 0});
    Rigidbody& rb = t.Body(k);
    rb.SetKinematic(true);
    t.Shape<SphereCollider>(k, false, 1.0f);
    // Both a written velocity and a force are tried, since either one would move a dynamic body.
    rb.SetVelocity({5, 0, 0});
    rb.AddForce({5, 0, 0}, ForceMode::Acceleration);
    t.runtime.RunSteps(5);
    EXPECT_EQ(k.transform().position(), Vec3(0.0f));
    // It pushes a dynamic body out of its way.
    GameObject& d = t.Object("d", {1.5f, 0, 0});
    t.Body(d);
    t.Shape<SphereCollider>(d, false, 1.0f);
    t.runtime.RunSteps(10);
    EXPECT_EQ(k.transform().position(), Vec3(0.0f));
    EXPECT_GT(d.transform().position().x, 1.6f);
    // Back to dynamic: the velocity set now moves it.
    rb.SetKinematic(false);
    rb.SetVelocity({0, -5, 0});
    // 5 m/s over 0.1 s is about 0.5 m, and the -0.4 bound leaves some slack.
    t.runtime.RunSteps(5);
    EXPECT_LT(k.transform().position().y, -0.4f);
}

TEST(Rigidbody, InterpolatedBodiesRenderBetweenTheLastTwoStates) {
    PhysicsTestScene t;
    GameObject& a = t.Object("a", {0, 0, 0});
    Rigidbody& rb = t.Body(a, {10, 0, 0});
    rb.SetInterpolation(RigidbodyInterpolation::Interpolate);
    GameObject& b = t.Object("b", {0, 5, 0});
    t.Body(b, {10, 0, 0});
    t.runtime.RunSteps(3);  // x: 0.2, 0.4, 0.6
    // With 0.01 s left over, the drawn x lies midway between 0.4 and 0.6, at 0.5. The simulated
    // position stays at 0.6, and the body without interpolation is drawn there.
    t.runtime.Tick(0.01);   // half a step: no physics step, alpha 0.5
    EXPECT_NEAR(a.transform().renderPosition().x, 0.5f, 1e-4f);
    EXPECT_NEAR(a.transform().position().x, 0.6f, 1e-4f);
    EXPECT_NEAR(b.transform().renderPosition().x, 0.6f, 1e-4f);
    // A teleport shows at once, and restarts the interpolation from there.
    a.transform().SetPosition({100, 0, 0});
    // A tick of zero length refreshes the drawn pose without advancing the physics.
    t.runtime.Tick(0.0);
    EXPECT_NEAR(a.transform().renderPosition().x, 100.0f, 1e-4f);
    // The 0.01 s left from before plus 0.02 s makes one step and half a step over. The body moves
    // from 100 to 100.2 and is drawn near 100.1, strictly between the two.
    t.runtime.Tick(0.02);
    EXPECT_GT(a.transform().renderPosition().x, 100.0f);
    EXPECT_LT(a.transform().renderPosition().x, 100.2f);
    rb.SetInterpolation(RigidbodyInterpolation::None);
    t.runtime.Tick(0.0);
    EXPECT_EQ(a.transform().renderPosition(), a.transform().position());
}

// One shape under a rotation and a scale, with the half sizes expected of its axis-aligned box in
// world space.
struct BoundsCase {
    const char* name;
    Quat rotation;
    Vec3 scale;
    ColliderKind kind;
    Vec3 extents;
};

TEST(Collider, BoundsAreTheWorldBoxOfTheShape) {
    const BoundsCase cases[] = {
        {"box turned 45° about Z",
         AngleAxis(45.0f, {0, 0, 1}),
         Vec3(1.0f),
         ColliderKind::Box,
         {std::sqrt(2.0f), std::sqrt(2.0f), 1}},
        {"sphere under uneven scale", QuatIdentity(), {1, 3, 2}, ColliderKind::Sphere, {3, 3, 3}},
        {"upright capsule laid on X",
         AngleAxis(90.0f, {0, 0, 1}),
         Vec3(1.0f),
         ColliderKind::Capsule,
         {2, 0.5f, 0.5f}},
    };
    for (const BoundsCase& bc : cases) {
        SCOPED_TRACE(bc.name);
        PhysicsTestScene t;
        GameObject& o = t.Object("o", {1, 2, 3});
        o.transform().SetRotation(bc.rotation);
        o.transform().SetLocalScale(bc.scale);
        Collider* c = nullptr;
        switch (bc.kind) {
            case ColliderKind::Box:
                // The argument is the full edge length, so the half size is 1. Turned by 45°, x
                // and y each reach cos 45° + sin 45° = √2, while z stays at 1.
                c = &o.AddComponent<BoxCollider>(Vec3(2.0f));
                break;
            case ColliderKind::Sphere:
                // A sphere stays round under uneven scale and takes the largest factor: with (1,
                // 3, 2) the radius 1 becomes 3 on all axes.
                c = &o.AddComponent<SphereCollider>(1.0f);
                break;
            case ColliderKind::Capsule:
                // Radius 0.5 and total height 4 along Y, caps included. Laid on X, that gives half
                // sizes of 2, 0.5 and 0.5.
                c = &o.AddComponent<CapsuleCollider>(0.5f, 4.0f, 1);
                break;
        }
        c->center = {0, 0, 0};
        // No step has run, so the bounds must come from the current transform rather than from the
        // last physics state.
        const Bounds b = c->bounds();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(b.extents[i], bc.extents[i], 1e-4f);
            EXPECT_NEAR(b.center[i], Vec3(1, 2, 3)[i], 1e-4f);
        }
    }
    // The centre offset turns and scales with the object.
    PhysicsTestScene t;
    GameObject& o = t.Object("o", {0, 0, 0});
    o.transform().SetRotation(AngleAxis(90.0f, kUp));
    o.transform().SetLocalScale(Vec3(2.0f));
    auto& s = o.AddComponent<SphereCollider>(1.0f);
    // The offset is scaled to (0, 0, 2), then the quarter turn about Y carries +Z to +X, giving a
    // centre at x = 2. The radius doubles as well.
    s.center = {0, 0, 1};
    EXPECT_NEAR(s.bounds().center.x, 2.0f, 1e-4f);
    EXPECT_NEAR(s.bounds().extents.x, 2.0f, 1e-4f);
}

TEST(Collider, AttachedRigidbodyIsTheNearestBodyAbove) {
    PhysicsTestScene t;
    GameObject& ship = t.Object("ship", {0, 0, 0});
    Rigidbody& rb = t.Body(ship);
    // The hull has no body of its own, so its collider must find the one on its parent. The rock
    // has none above it and gets null.
    GameObject& hull = t.scene().CreateObject("hull", &ship);
    auto& c = hull.AddComponent<SphereCollider>();
    GameObject& rock = t.Object("rock", {9, 0, 0});
    auto& s = rock.AddComponent<SphereCollider>();
    EXPECT_EQ(c.attachedRigidbody(), &rb);
    EXPECT_EQ(s.attachedRigidbody(), nullptr);
    t.runtime.RunSteps(1);
    EXPECT_EQ(c.attachedRigidbody(), &rb);
    rb.SetEnabled(false);  // its colliders become static
    t.runtime.RunSteps(1);
    EXPECT_EQ(c.attachedRigidbody(), nullptr);
    // The hull's collider is still found at the origin, so disabling the body detaches the shape
    // without removing it from the world.
    EXPECT_EQ(t.world().OverlapSphere({0, 0, 0}, 0.1f).size(), 1u);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST(Rigidbody, KeepsItsVelocityWhileOutOfTheWorld) {
    PhysicsTestScene t;
    GameObject& a = t.Object("a", {0, 0, 0});
    Rigidbody& rb = t.Body(a, {3, 0, 0});
    rb.AddForce({0, 1, 0}, ForceMode::VelocityChange);
    t.runtime.RunSteps(2);
    EXPECT_EQ(rb.velocity(), Vec3(3, 1, 0));
    // Deactivating takes the body out of the simulation, so the velocity has to be kept apart from
    // it to be readable now and restored later.
    a.SetActive(false);
    EXPECT_EQ(rb.velocity(), Vec3(3, 1, 0));
    t.runtime.RunSteps(2);
    // Two active steps at 3 m/s cover 2 × 0.06 = 0.12 m. The step after reactivation adds another
    // 0.06, which shows the old speed was resumed.
    EXPECT_NEAR(a.transform().position().x, 0.12f, 1e-5f);  // did not move while inactive
    a.SetActive(true);
    t.runtime.RunSteps(1);
    EXPECT_NEAR(a.transform().position().x, 0.18f, 1e-5f);
    // Leaving and coming back must not register the body twice.
    EXPECT_EQ(t.world().bodyCount(), 1u);
}

}  // namespace
}  // namespace orv::test
