// Collision enter between solid colliders.
#include <gtest/gtest.h>

#include <cmath>

#include "PhysicsTestScene.hpp"

namespace orv::test {
namespace {

using Lines = std::vector<std::string>;

/// Pushes its body along a fixed acceleration every fixed step.
class Thruster : public Component {
public:
    Vec3 acceleration{0.0f};
    void FixedUpdate(float) override {
        GetComponent<Rigidbody>()->AddForce(acceleration, ForceMode::Acceleration);
    }
};

TEST(Collisions, HeadOnSpheresEachHearOnceWithTheOthersDetails) {
    PhysicsTestScene t;
    GameObject& a = t.Object("a", {-3.05f, 0, 0});
    t.Body(a, {5, 0, 0});
    t.Shape<SphereCollider>(a, false, 1.0f);
    GameObject& b = t.Object("b", {3.05f, 0, 0});
    auto& rbB = t.Body(b, {-5, 0, 0});
    auto& colB = t.Shape<SphereCollider>(b, false, 1.0f);
    ContactLog& logA = t.Log(a);
    ContactLog& logB = t.Log(b);

    // The 4.1 m gap closes by 0.2 m a step: touching from step 21.
    t.runtime.RunSteps(60);

    ASSERT_EQ(logA.lines, Lines{"hit b@21"});
    ASSERT_EQ(logB.lines, Lines{"hit a@21"});
    const Collision& c = logA.collisions[0];
    EXPECT_EQ(&c.gameObject(), &b);
    EXPECT_EQ(c.collider, &colB);
    EXPECT_EQ(c.rigidbody, &rbB);
    EXPECT_NEAR(c.normal.x, -1.0f, 1e-4f);  // from b towards a
    EXPECT_NEAR(c.point.x, 0.0f, 1e-3f);
    EXPECT_NEAR(c.relativeVelocity.x, 10.0f, 1e-3f);
    EXPECT_NEAR(logB.collisions[0].normal.x, 1.0f, 1e-4f);
    EXPECT_NEAR(logB.collisions[0].relativeVelocity.x, -10.0f, 1e-3f);
    // And they bounced apart instead of passing through.
    EXPECT_LT(a.transform().position().x, b.transform().position().x);
}

/// Writes the object's rotation every step, as look control and network copies do.
class Steer : public Component {
public:
    void FixedUpdate(float) override { transform().SetRotation(transform().rotation()); }
};

class PressedContact : public ::testing::TestWithParam<bool> {};

TEST_P(PressedContact, EntersOnceAndHoldsTheBody) {
    PhysicsTestScene t;
    GameObject& wall = t.Object("wall", {2, 0, 0});
    t.Shape<BoxCollider>(wall, false, Vec3(1, 10, 10));
    GameObject& ship = t.Object("ship", {0, 0, 0});
    auto& rb = t.Body(ship, {3, 0, 0});
    t.Shape<CapsuleCollider>(ship, false, 0.5f, 2.0f, 0);
    ship.AddComponent<Thruster>().acceleration = {4, 0, 0};
    if (GetParam()) ship.AddComponent<Steer>();
    ContactLog& log = t.Log(ship);
    ContactLog& wallLog = t.Log(wall);

    t.runtime.RunSteps(200);

    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0].substr(0, 8), "hit wall");
    EXPECT_EQ(wallLog.lines.size(), 1u);
    EXPECT_EQ(&log.collisions[0].gameObject(), &wall);
    EXPECT_EQ(log.collisions[0].rigidbody, nullptr);
    EXPECT_LT(ship.transform().position().x, 0.5f + 0.05f);  // held by the wall
    EXPECT_LT(std::abs(rb.velocity().x), 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Collisions, PressedContact, ::testing::Bool(), [](const auto& info) {
    return info.param ? "RotationWrittenEveryStep" : "Untouched";
});

TEST(Collisions, SeparateContactsEachEnter) {
    PhysicsTestScene t;
    GameObject& a = t.Object("a", {-3.05f, 0, 0});
    auto& rb = t.Body(a, {5, 0, 0});
    t.Shape<SphereCollider>(a, false, 1.0f);
    GameObject& b = t.Object("b", {0, 0, 0});
    t.Shape<SphereCollider>(b, false, 1.0f);
    ContactLog& log = t.Log(a);
    t.runtime.RunSteps(30);
    ASSERT_EQ(log.lines.size(), 1u);
    // Teleported back and launched again: a second contact start.
    a.transform().SetPosition({-3.05f, 0, 0});
    rb.SetVelocity({5, 0, 0});
    t.runtime.RunSteps(30);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST(Collisions, NoneWithoutADynamicBody) {
    PhysicsTestScene t;
    GameObject& a = t.Object("a", {0, 0, 0});
    t.Body(a).SetKinematic(true);
    t.Shape<SphereCollider>(a, false, 1.0f);
    GameObject& b = t.Object("b", {0.5f, 0, 0});
    t.Shape<SphereCollider>(b, false, 1.0f);
    GameObject& c = t.Object("c", {-0.5f, 0, 0});
    t.Body(c).SetKinematic(true);
    t.Shape<SphereCollider>(c, false, 1.0f);
    ContactLog& log = t.Log(a);
    t.runtime.RunSteps(3);
    EXPECT_TRUE(log.lines.empty());
    // A kinematic body does report a trigger it sits in.
    GameObject& area = t.Object("area", {0, 0, 0});
    t.Shape<SphereCollider>(area, true, 3.0f);
    t.runtime.RunSteps(1);
    EXPECT_EQ(log.lines, Lines{"enter area@4"});
}

TEST(Collisions, CompoundChildrenOfABodyCollideAsOne) {
    PhysicsTestScene t;
    GameObject& ship = t.Object("ship", {0, 0, 0});
    Rigidbody& rb = t.Body(ship, {0, 0, 5});
    for (float x : {-2.0f, 2.0f}) {
        GameObject& wing = t.scene().CreateObject(x < 0 ? "left" : "right", &ship);
        wing.transform().SetLocalPosition({x, 0, 0});
        t.Shape<BoxCollider>(wing, false, Vec3(1.0f));
    }
    ContactLog& shipLog = t.Log(ship);
    GameObject& rock = t.Object("rock", {2, 0, 4.05f});
    t.Shape<SphereCollider>(rock, false, 0.5f);
    t.runtime.RunSteps(40);  // the right wing reaches the rock at step 31
    // Only the right wing meets the rock; the body reports it once.
    ASSERT_EQ(shipLog.lines.size(), 1u);
    EXPECT_EQ(shipLog.lines[0].substr(0, 8), "hit rock");
    EXPECT_EQ(shipLog.collisions[0].collider->gameObject().name(), "rock");
    // Struck off-centre, the body slows and turns about its origin.
    EXPECT_LT(rb.velocity().z, 4.5f);
    EXPECT_GT(std::abs(rb.angularVelocity().y), 0.1f);
}

}  // namespace
}  // namespace orv::test
