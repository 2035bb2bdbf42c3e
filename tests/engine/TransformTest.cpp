/*
 * Checks how a transform combines its own pose with its parent's, and how the setters differ in
 * what they do to the drawn pose and to the write serial, a counter that lets other code notice
 * writes.
 */
#include <gtest/gtest.h>

#include "TestWorld.hpp"
#include "engine/Scene.hpp"

namespace orv::test {
namespace {

void ExpectVec(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 1e-4f);
    EXPECT_NEAR(a.y, b.y, 1e-4f);
    EXPECT_NEAR(a.z, b.z, 1e-4f);
}

TEST(Transform, ChildWorldPoseFollowsParent) {
    TestWorld world;
    GameObject& ship = world.scene().CreateObject("ship");
    GameObject& muzzle = world.scene().CreateObject("muzzle", &ship);
    muzzle.transform().SetLocalPosition({0, 0, 2});
    ship.transform().SetPosition({10, 0, 0});
    ship.transform().SetRotation(Euler(0, 90, 0));
    // A yaw of 90 degrees turns +Z into +X, so the local offset (0, 0, 2) adds 2 to the ship's x
    // of 10.
    ExpectVec(muzzle.transform().position(), {12, 0, 0});
    ExpectVec(muzzle.transform().forward(), kRight);
    ship.transform().SetLocalScale(Vec3(2));
    // The ship's scale doubles the child's offset: 10 + 2 * 2 = 14. The inverse below divides it
    // out again.
    ExpectVec(muzzle.transform().position(), {14, 0, 0});
    ExpectVec(ship.transform().InverseTransformPoint({14, 0, 0}), {0, 0, 2});

    muzzle.transform().SetPosition({0, 5, 0});
    ExpectVec(muzzle.transform().position(), {0, 5, 0});
    // Re-parenting keeps the world pose.
    muzzle.transform().SetParent(nullptr);
    ExpectVec(muzzle.transform().position(), {0, 5, 0});
    ExpectVec(muzzle.transform().forward(), kRight);
}

TEST(Transform, LookAtRotateAndWriteSerial) {
    TestWorld world;
    Transform& t = world.scene().CreateObject("t").transform();
    const auto serial = t.writeSerial();
    t.LookAt({0, 0, -10});
    ExpectVec(t.forward(), {0, 0, -1});
    EXPECT_GT(t.writeSerial(), serial);
    t.SetRotation(QuatIdentity());
    t.Rotate({0, 90, 0});
    ExpectVec(t.forward(), kRight);
    const auto before = t.writeSerial();
    t.SetPoseFromSimulation({1, 1, 1}, QuatIdentity());
    // A pose from the simulation moves the object without counting as a write, unlike LookAt
    // above.
    EXPECT_EQ(t.writeSerial(), before);
    ExpectVec(t.position(), {1, 1, 1});
    ExpectVec(t.renderPosition(), {1, 1, 1});
    t.SetRenderPose({2, 2, 2}, QuatIdentity());
    ExpectVec(t.renderPosition(), {2, 2, 2});
    t.SetPosition({3, 3, 3});
    // An ordinary write replaces the render pose set just before, so the object is not drawn at
    // the old place.
    ExpectVec(t.renderPosition(), {3, 3, 3});
}

TEST(Transform, RefusesAParentingCycle) {
    TestWorld world;
    GameObject& a = world.scene().CreateObject("a");
    GameObject& b = world.scene().CreateObject("b", &a);
    // b is already a child of a, so this would close a loop. The call changes neither link.
    a.transform().SetParent(&b.transform());
    EXPECT_EQ(a.transform().parent(), nullptr);
    EXPECT_EQ(b.transform().parent(), &a.transform());
}

}  // namespace
}  // namespace orv::test
