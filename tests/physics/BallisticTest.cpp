// Ballistic bodies: straight flights whose contacts come from sweeping the path of each step.
#include <gtest/gtest.h>

#include "PhysicsTestScene.hpp"

namespace orv::test {
namespace {

using Lines = std::vector<std::string>;

GameObject& Shot(PhysicsTestScene& t, const std::string& name, Vec3 at, Vec3 velocity,
                 float radius = 0.5f, bool trigger = true) {
    GameObject& o = t.Object(name, at);
    Rigidbody& rb = o.AddComponent<Rigidbody>();
    rb.SetBallistic(true);
    rb.SetVelocity(velocity);
    t.Shape<SphereCollider>(o, trigger, radius);
    return o;
}

struct FlightCase {
    const char* name;
    Vec3 start;
    Vec3 velocity;
    int steps;
    Lines expected;  // seen by the box
};

// A 2 m box at the origin and a 0.5 m shot at 50 steps per second: they touch while
// |x| <= 1.5. The same contacts as a swept trigger body's.
const FlightCase kFlightCases[] = {
    {"PassThrough", {-5.0f, 0, 0}, {10.0f, 0, 0}, 60, {"enter bolt@18", "exit bolt@33"}},
    {"StartInsideAtRest", {0.3f, 0, 0}, {0, 0, 0}, 60, {"enter bolt@1"}},
    {"MissesBeside", {-5.0f, 1.6f, 0}, {10.0f, 0, 0}, 60, {}},
    {"FastAcross", {-3.0f, 0, 0}, {100.0f, 0, 0}, 10, {"enter bolt@1", "exit bolt@3"}},
    // 8 m a step across a 2 m box: never inside at a step's end, yet met in step 1.
    {"JumpsClean", {-4.0f, 0, 0}, {400.0f, 0, 0}, 5, {"enter bolt@1", "exit bolt@1"}},
};

class FlightCases : public ::testing::TestWithParam<FlightCase> {};

TEST_P(FlightCases, EnterAndExitOnceInTheStepTheyHappenSeenByBothSides) {
    const FlightCase& fc = GetParam();
    for (bool shotIsTrigger : {true, false}) {
        SCOPED_TRACE(shotIsTrigger ? "trigger shot, solid box" : "solid shot, trigger box");
        PhysicsTestScene t;
        GameObject& box = t.Object("area", {0, 0, 0});
        t.Shape<BoxCollider>(box, !shotIsTrigger, Vec3(2.0f));
        ContactLog& boxLog = t.Log(box);
        GameObject& bolt = Shot(t, "bolt", fc.start, fc.velocity, 0.5f, shotIsTrigger);
        ContactLog& boltLog = t.Log(bolt);

        t.runtime.RunSteps(static_cast<std::uint64_t>(fc.steps));

        EXPECT_EQ(boxLog.lines, fc.expected);
        Lines mirrored;
        for (const std::string& l : fc.expected)
            mirrored.push_back(l.substr(0, l.find(' ')) + " area" + l.substr(l.find('@')));
        EXPECT_EQ(boltLog.lines, mirrored);
        const float seconds = static_cast<float>(fc.steps) * t.runtime.time().fixedDeltaTime;
        EXPECT_NEAR(glm::distance(bolt.transform().position(), fc.start + fc.velocity * seconds),
                    0.0f, 1e-3f);
        EXPECT_EQ(bolt.GetComponent<Rigidbody>()->velocity(), fc.velocity);
    }
}

INSTANTIATE_TEST_SUITE_P(Ballistic, FlightCases, ::testing::ValuesIn(kFlightCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A shot through every shape kind, thin ones and a moving body's included, at a low step rate.
TEST(Ballistic, FastShotAtTenStepsASecondMeetsThinAndRoundTargetsOnItsPath) {
    RuntimeOptions o = QuietOptions();
    o.settings.Set("FixedStepHz", "10");
    Runtime runtime(std::move(o));
    runtime.templates().RegisterScene(0, "Test", [](Scene&) {});
    runtime.LoadSceneNow(0);
    Scene& scene = runtime.scene();
    auto place = [&](const std::string& name, Vec3 at) -> GameObject& {
        GameObject& g = scene.CreateObject(name);
        g.transform().SetPosition(at);
        return g;
    };
    GameObject& plate = place("plate", {10, 0, 0});
    plate.AddComponent<BoxCollider>(Vec3(0.05f, 4.0f, 4.0f));
    GameObject& pole = place("pole", {25, 0.6f, 0});
    pole.AddComponent<CapsuleCollider>().radius = 0.1f;
    GameObject& ship = place("ship", {40, 0, 1.2f});
    ship.AddComponent<Rigidbody>().SetVelocity({0, 0, 1.0f});
    ship.AddComponent<SphereCollider>().radius = 1.0f;
    GameObject& far = place("beside", {60, 3.0f, 0});
    far.AddComponent<SphereCollider>().radius = 1.0f;

    GameObject& bolt = scene.CreateObject("bolt");
    Rigidbody& rb = bolt.AddComponent<Rigidbody>();
    rb.SetBallistic(true);
    rb.SetVelocity({300.0f, 0, 0});  // 30 m a step
    bolt.AddComponent<SphereCollider>().radius = 0.5f;
    bolt.GetComponent<SphereCollider>()->isTrigger = true;
    ContactLog& log = bolt.AddComponent<ContactLog>();

    runtime.RunSteps(3);

    EXPECT_EQ(log.lines, (Lines{"enter plate@1", "exit plate@1", "enter pole@1", "exit pole@1",
                                "enter ship@2", "exit ship@2"}));
    EXPECT_EQ(PhysicsWorld::Of(scene).bodyCount(), 2u);
}

TEST(Ballistic, MeetsTwoShapesOfOneStepInPathOrderAndNoOtherShot) {
    PhysicsTestScene t;
    // Created far side first, so path order differs from creation order.
    GameObject& second = t.Object("second", {6, 0, 0});
    t.Shape<SphereCollider>(second, false, 1.0f);
    GameObject& first = t.Object("first", {3, 0, 0});
    t.Shape<SphereCollider>(first, false, 1.0f);
    GameObject& bolt = Shot(t, "bolt", {0, 0, 0}, {500.0f, 0, 0});
    ContactLog& log = t.Log(bolt);
    // Another shot crossing the same path hears nothing of the first.
    GameObject& other = Shot(t, "other", {4.5f, -5, 0}, {0, 500.0f, 0}, 0.2f);
    ContactLog& otherLog = t.Log(other);

    t.runtime.RunSteps(1);

    EXPECT_EQ(log.lines,
              (Lines{"enter first@1", "exit first@1", "enter second@1", "exit second@1"}));
    EXPECT_EQ(otherLog.lines, Lines{});
}

// A network copy is moved by pose writes between steps; its path still gets swept.
TEST(Ballistic, PoseWrittenBetweenStepsIsPartOfThePath) {
    PhysicsTestScene t;
    GameObject& target = t.Object("target", {5, 0, 0});
    t.Shape<SphereCollider>(target, false, 0.5f);
    GameObject& copy = Shot(t, "copy", {0, 0, 0}, Vec3(0.0f), 0.2f);
    ContactLog& log = t.Log(copy);

    t.runtime.RunSteps(1);
    copy.transform().SetPosition({10, 0, 0});
    t.runtime.RunSteps(1);

    EXPECT_EQ(log.lines, (Lines{"enter target@2", "exit target@2"}));
}

TEST(Ballistic, StaysInsideQuietlyAndForgetsATargetDestroyedWhileInside) {
    PhysicsTestScene t;
    GameObject& big = t.Object("big", {0, 0, 0});
    t.Shape<SphereCollider>(big, false, 10.0f);
    GameObject& small = t.Object("small", {0, 0, 0});
    t.Shape<SphereCollider>(small, false, 3.0f);
    GameObject& bolt = Shot(t, "bolt", {-1, 0, 0}, {10.0f, 0, 0});
    ContactLog& log = t.Log(bolt);

    t.runtime.RunSteps(5);
    t.scene().Destroy(small);
    t.runtime.RunSteps(100);  // out of `big` past x = 10.5, at step 58

    EXPECT_EQ(log.lines, (Lines{"enter big@1", "enter small@1", "exit big@58"}));
}

TEST(Ballistic, OverlapSphereFindsAShotAndLeavingTheWorldEndsItsFlight) {
    PhysicsTestScene t;
    GameObject& bolt = Shot(t, "bolt", {0, 0, 0}, {10.0f, 0, 0});
    t.runtime.RunSteps(10);  // at x = 2

    const std::vector<Collider*> near = t.world().OverlapSphere({3, 0, 0}, 0.6f);
    ASSERT_EQ(near.size(), 1u);
    EXPECT_EQ(&near[0]->gameObject(), &bolt);
    EXPECT_TRUE(t.world().OverlapSphere({3, 0, 0}, 0.4f).empty());

    // Turned back into a simulated body, it keeps its velocity and flies on as one.
    Rigidbody& rb = *bolt.GetComponent<Rigidbody>();
    rb.SetBallistic(false);
    t.runtime.RunSteps(10);
    EXPECT_NEAR(bolt.transform().position().x, 4.0f, 1e-3f);
    EXPECT_EQ(t.world().bodyCount(), 1u);
    bolt.GetComponent<Rigidbody>()->SetEnabled(false);
    t.runtime.RunSteps(1);
    EXPECT_EQ(t.world().bodyCount(), 0u);
}

}  // namespace
}  // namespace orv::test
