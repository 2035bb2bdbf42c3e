// Trigger enter and exit, seen by the components of both objects.
#include <gtest/gtest.h>

#include "PhysicsTestScene.hpp"

namespace orv::test {
namespace {

using Lines = std::vector<std::string>;

struct TriggerCase {
    const char* name;
    Vec3 start;
    Vec3 velocity;
    int steps;
    Lines expected;  // seen by the trigger's object
};

// A 2 m trigger box at the origin and a 0.5 m sphere body; 50 steps per second, so a body at
// 10 m/s moves 0.2 m a step. Overlap runs while |x| < 1.5.
const TriggerCase kTriggerCases[] = {
    // x = -5 + 0.2 n: inside from n = 18 (x = -1.4) to n = 32 (x = 1.4); out at n = 33.
    {"PassThrough", {-5.0f, 0, 0}, {10.0f, 0, 0}, 60, {"enter bolt@18", "exit bolt@33"}},
    {"StartInsideAtRest", {0.3f, 0, 0}, {0, 0, 0}, 60, {"enter bolt@1"}},
    // x = 0.09 n: out at n = 17 (x = 1.53).
    {"LeaveAfterSeveralSteps", {0.0f, 0, 0}, {4.5f, 0, 0}, 40, {"enter bolt@1", "exit bolt@17"}},
    {"MissesBeside", {-5.0f, 1.6f, 0}, {10.0f, 0, 0}, 60, {}},
    // Far faster than the box is wide per step: in for steps 1 and 2 only (x = -1, 1).
    {"FastAcross",
     {-1.0f - 100.0f * 0.02f, 0, 0},
     {100.0f, 0, 0},
     10,
     {"enter bolt@1", "exit bolt@3"}},
};

class TriggerCases : public ::testing::TestWithParam<TriggerCase> {};

TEST_P(TriggerCases, EnterAndExitOnceInTheStepTheyHappen) {
    const TriggerCase& tc = GetParam();
    // Both ways round: the body's collider is the trigger, or the static box is.
    for (bool bodyIsTrigger : {false, true}) {
        SCOPED_TRACE(bodyIsTrigger ? "trigger on the body" : "trigger on the static box");
        PhysicsTestScene t;
        GameObject& area = t.Object("area", {0, 0, 0});
        t.Shape<BoxCollider>(area, !bodyIsTrigger, Vec3(2.0f));
        ContactLog& areaLog = t.Log(area);
        GameObject& bolt = t.Object("bolt", tc.start);
        Rigidbody& rb = t.Body(bolt, tc.velocity);
        t.Shape<SphereCollider>(bolt, bodyIsTrigger, 0.5f);
        ContactLog& boltLog = t.Log(bolt);

        t.runtime.RunSteps(static_cast<std::uint64_t>(tc.steps));

        EXPECT_EQ(areaLog.lines, tc.expected);
        Lines mirrored;
        for (const std::string& l : tc.expected)
            mirrored.push_back(l.substr(0, l.find(' ')) + " area" + l.substr(l.find('@')));
        EXPECT_EQ(boltLog.lines, mirrored);
        // Triggers never push.
        EXPECT_EQ(rb.velocity(), tc.velocity);
    }
}

INSTANTIATE_TEST_SUITE_P(Triggers, TriggerCases, ::testing::ValuesIn(kTriggerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Triggers, TriggerBodyPassesThroughSolidBodyWithoutChangingEitherVelocity) {
    PhysicsTestScene t;
    GameObject& ship = t.Object("ship", {0, 0, 0});
    Rigidbody& shipRb = t.Body(ship, {0, 0, 1.0f});
    t.Shape<SphereCollider>(ship, false, 2.0f);
    GameObject& bolt = t.Object("bolt", {-6, 0, 0});
    Rigidbody& boltRb = t.Body(bolt, {20.0f, 0, 0});
    t.Shape<SphereCollider>(bolt, true, 0.3f);
    ContactLog& shipLog = t.Log(ship);

    t.runtime.RunSteps(50);

    EXPECT_EQ(shipLog.lines.size(), 2u);
    EXPECT_EQ(boltRb.velocity(), Vec3(20.0f, 0, 0));
    EXPECT_EQ(shipRb.velocity(), Vec3(0, 0, 1.0f));
    EXPECT_NEAR(bolt.transform().position().x, -6.0f + 20.0f, 1e-3f);
}

TEST(Triggers, ChildColliderReportsToItsObjectAndToTheBodysObject) {
    PhysicsTestScene t;
    GameObject& ship = t.Object("ship", {0, 0, 0});
    t.Body(ship, {5.0f, 0, 0});
    GameObject& hull = t.scene().CreateObject("hull", &ship);
    hull.transform().SetLocalPosition({0, 0, 3.0f});
    t.Shape<SphereCollider>(hull, false, 1.0f);
    ContactLog& shipLog = t.Log(ship);
    ContactLog& hullLog = t.Log(hull);
    GameObject& area = t.Object("area", {4.0f, 0, 3.0f});
    t.Shape<SphereCollider>(area, true, 1.0f);
    ContactLog& areaLog = t.Log(area);

    t.runtime.RunSteps(30);  // the hull overlaps the area from step 21 (ship x > 2)

    ASSERT_EQ(hullLog.lines.size(), 1u);
    EXPECT_EQ(hullLog.lines, shipLog.lines);
    EXPECT_EQ(hullLog.lines[0].substr(0, 10), "enter area");
    ASSERT_EQ(areaLog.lines.size(), 1u);
    EXPECT_EQ(areaLog.lines[0].substr(0, 10), "enter hull");
}

enum class Removal { DestroyBody, DeactivateBody, DisableCollider, DestroyTrigger };

class LeavingWorld : public ::testing::TestWithParam<Removal> {};

TEST_P(LeavingWorld, RaisesNoExit) {
    PhysicsTestScene t;
    GameObject& area = t.Object("area", {0, 0, 0});
    t.Shape<SphereCollider>(area, true, 5.0f);
    ContactLog& areaLog = t.Log(area);
    GameObject& ship = t.Object("ship", {1, 0, 0});
    t.Body(ship);
    auto& shipCollider = t.Shape<SphereCollider>(ship, false, 1.0f);
    ContactLog& shipLog = t.Log(ship);
    t.runtime.RunSteps(3);
    ASSERT_EQ(areaLog.lines, Lines{"enter ship@1"});

    switch (GetParam()) {
        case Removal::DestroyBody:
            t.scene().Destroy(ship);
            break;
        case Removal::DeactivateBody:
            ship.SetActive(false);
            break;
        case Removal::DisableCollider:
            shipCollider.SetEnabled(false);
            break;
        case Removal::DestroyTrigger:
            t.scene().Destroy(area);
            break;
    }
    t.runtime.RunSteps(5);
    if (GetParam() != Removal::DestroyTrigger) {
        EXPECT_EQ(areaLog.lines, Lines{"enter ship@1"});
    }
    if (GetParam() != Removal::DestroyBody) {
        EXPECT_EQ(shipLog.lines, Lines{"enter area@1"});
    }
    EXPECT_EQ(t.world().contactPairCount(), 0u);

    // Coming back while still inside is a new entry.
    if (GetParam() == Removal::DeactivateBody) ship.SetActive(true);
    if (GetParam() == Removal::DisableCollider) shipCollider.SetEnabled(true);
    t.runtime.RunSteps(1);
    if (GetParam() == Removal::DeactivateBody || GetParam() == Removal::DisableCollider) {
        EXPECT_EQ(areaLog.lines, (Lines{"enter ship@1", "enter ship@9"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Triggers, LeavingWorld,
                         ::testing::Values(Removal::DestroyBody, Removal::DeactivateBody,
                                           Removal::DisableCollider, Removal::DestroyTrigger));

TEST(Triggers, DisabledComponentsHearNothing) {
    PhysicsTestScene t;
    GameObject& area = t.Object("area", {0, 0, 0});
    t.Shape<SphereCollider>(area, true, 5.0f);
    ContactLog& quiet = t.Log(area);
    ContactLog& loud = t.Log(area);
    quiet.SetEnabled(false);
    GameObject& ship = t.Object("ship", {1, 0, 0});
    t.Body(ship);
    t.Shape<SphereCollider>(ship, false, 1.0f);
    t.runtime.RunSteps(2);
    EXPECT_TRUE(quiet.lines.empty());
    EXPECT_EQ(loud.lines, Lines{"enter ship@1"});
}

TEST(Triggers, StaticTriggerAndStaticColliderNeverPair) {
    PhysicsTestScene t;
    GameObject& area = t.Object("area", {0, 0, 0});
    t.Shape<SphereCollider>(area, true, 5.0f);
    ContactLog& areaLog = t.Log(area);
    GameObject& rock = t.Object("rock", {1, 0, 0});
    t.Shape<SphereCollider>(rock, false, 1.0f);
    t.runtime.RunSteps(3);
    EXPECT_TRUE(areaLog.lines.empty());
}

TEST(Triggers, EventsOfOneStepFollowTheCollidersCreationOrder) {
    PhysicsTestScene t;
    std::vector<std::string> order;
    struct Order : Component {
        std::vector<std::string>* out;
        void OnTriggerEnter(Collider& other) override {
            out->push_back(gameObject().name() + ">" + other.gameObject().name());
        }
    };
    // Created in this order; positions chosen so Bullet meets them in another.
    GameObject& b1 = t.Object("b1", {30, 0, 0});
    GameObject& a = t.Object("a", {0, 0, 0});
    GameObject& b2 = t.Object("b2", {-30, 0, 0});
    for (GameObject* o : {&b1, &a, &b2}) {
        t.Body(*o);
        t.Shape<SphereCollider>(*o, o == &a, o == &a ? 1.0f : 0.5f);
        o->AddComponent<Order>().out = &order;
    }
    b2.transform().SetPosition({0.2f, 0, 0});
    b1.transform().SetPosition({-0.2f, 0, 0});
    t.runtime.RunSteps(1);
    EXPECT_EQ(order, (std::vector<std::string>{"b1>a", "a>b1", "a>b2", "b2>a"}));
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST(Triggers, ShapeEditsAndScaleTakeEffectAtTheNextStep) {
    PhysicsTestScene t;
    GameObject& area = t.Object("area", {0, 0, 0});
    auto& sphere = t.Shape<SphereCollider>(area, true, 1.0f);
    ContactLog& log = t.Log(area);
    GameObject& ship = t.Object("ship", {3, 0, 0});
    t.Body(ship);
    auto& hull = t.Shape<SphereCollider>(ship, false, 0.5f);
    t.runtime.RunSteps(1);
    sphere.radius = 2.6f;  // now reaches the ship (3 < 2.6 + 0.5)
    t.runtime.RunSteps(1);
    ship.transform().SetLocalScale(Vec3(0.1f));  // the hull shrinks to 0.05
    t.runtime.RunSteps(1);
    hull.center = {-1.0f, 0, 0};  // 0.1 to the left after scaling: still out
    t.runtime.RunSteps(1);
    hull.center = {-10.0f, 0, 0};  // 1 to the left: back in
    t.runtime.RunSteps(1);
    sphere.isTrigger = false;  // two solids now: a collision starts and the trigger overlap ends
    t.runtime.RunSteps(1);
    EXPECT_EQ(log.lines,
              (Lines{"enter ship@2", "exit ship@3", "enter ship@5", "hit ship@6", "exit ship@6"}));
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST(Triggers, BodyWithSolidAndTriggerShapesRaisesBothAndNeverMeetsItself) {
    PhysicsTestScene t;
    GameObject& bolt = t.Object("bolt", {-5.05f, 0, 0});
    t.Body(bolt, {10, 0, 0});
    t.Shape<SphereCollider>(bolt, false, 0.5f);
    GameObject& sensor = t.scene().CreateObject("sensor", &bolt);
    sensor.transform().SetLocalPosition({1.0f, 0, 0});  // reaches 2 m ahead of the bolt's centre
    t.Shape<SphereCollider>(sensor, true, 1.0f);
    ContactLog& boltLog = t.Log(bolt);
    GameObject& wall = t.Object("wall", {0, 0, 0});
    t.Shape<BoxCollider>(wall, false, Vec3(2.0f));
    // The sensor (front at x + 2) meets the wall face at -1 from step 11 (x = -2.85); the
    // solid sphere (front at x + 0.5) from step 18 (x = -1.45).
    t.runtime.RunSteps(30);
    EXPECT_EQ(boltLog.lines, (Lines{"enter wall@11", "hit wall@18"}));
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

struct SweepCase {
    const char* name;
    bool continuous;
    float speed;
    Lines expected;  // seen by the target
};

// A 0.2 m bolt from x = -3 towards a 0.5 m ship at the origin (overlap while |x| < 0.7).
const SweepCase kSweepCases[] = {
    // 5 m a step: from -3 to 2, clean through the ship between two steps.
    {"FastPlainMisses", false, 250.0f, {}},
    {"FastContinuousEntersAndExitsInThatStep", true, 250.0f, {"enter bolt@1", "exit bolt@1"}},
    // 3 m a step: lands on the ship at x = 0, then leaves at x = 3; nothing doubled.
    {"ContinuousLandingInside", true, 150.0f, {"enter bolt@1", "exit bolt@2"}},
    {"ContinuousPassingBeside", true, 250.0f, {}},
};

class SweepCases : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepCases, ContinuousBodiesReportWhatTheyPassThrough) {
    const SweepCase& sc = GetParam();
    for (bool targetHasBody : {false, true}) {
        SCOPED_TRACE(targetHasBody ? "ship body" : "static ship");
        PhysicsTestScene t;
        const bool beside = std::string(sc.name) == "ContinuousPassingBeside";
        GameObject& ship = t.Object("ship", {0, beside ? 1.0f : 0.0f, 0});
        if (targetHasBody) t.Body(ship);
        t.Shape<SphereCollider>(ship, false, 0.5f);
        ContactLog& shipLog = t.Log(ship);
        GameObject& bolt = t.Object("bolt", {-3, 0, 0});
        Rigidbody& rb = t.Body(bolt, {sc.speed, 0, 0});
        rb.SetContinuous(sc.continuous);
        t.Shape<SphereCollider>(bolt, true, 0.2f);
        ContactLog& boltLog = t.Log(bolt);
        t.runtime.RunSteps(4);
        EXPECT_EQ(shipLog.lines, sc.expected);
        EXPECT_EQ(boltLog.lines.size(), sc.expected.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Triggers, SweepCases, ::testing::ValuesIn(kSweepCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orv::test
