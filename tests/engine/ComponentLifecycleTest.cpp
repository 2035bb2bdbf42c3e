#include <gtest/gtest.h>

#include "Recorder.hpp"
#include "TestWorld.hpp"
#include "engine/Scene.hpp"

namespace orv::test {
namespace {

using Lines = std::vector<std::string>;

TEST(ComponentLifecycle, AwakeAtOnceStartBeforeFirstFixedUpdate) {
    Journal j;  // outlives the world, whose teardown still writes to it
    TestWorld world;
    world.scene().CreateObject("a").AddComponent<Recorder>(j);
    EXPECT_EQ(j.lines, (Lines{"a.Awake", "a.OnEnable"}));
    world.Step();
    EXPECT_EQ(j.lines, (Lines{"a.Awake", "a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update"}));
}

TEST(ComponentLifecycle, TemplateBuildsAwakeAfterTheBuilderSetsFields) {
    Journal j;  // outlives the world, whose teardown still writes to it
    TestWorld world;
    struct Configured : Component {
        int value = 0;
        int seenAtAwake = -1;
        void Awake() override { seenAtAwake = value; }
    };
    world.runtime().templates().Register("thing", [&](Scene& s) -> GameObject& {
        GameObject& root = s.CreateObject("thing");
        root.AddComponent<Configured>().value = 7;
        GameObject& child = s.CreateObject("child", &root);
        child.AddComponent<Recorder>(j);
        EXPECT_TRUE(j.lines.empty()) << "Awake ran inside the builder";
        return root;
    });
    GameObject* obj = world.scene().Instantiate("thing", Vec3(1, 2, 3), QuatIdentity());
    ASSERT_NE(obj, nullptr);
    EXPECT_EQ(obj->GetComponent<Configured>()->seenAtAwake, 7);
    EXPECT_EQ(obj->templateName(), "thing");
    EXPECT_EQ(obj->transform().position(), Vec3(1, 2, 3));
    EXPECT_EQ(j.lines, (Lines{"child.Awake", "child.OnEnable"}));
    EXPECT_EQ(world.scene().Instantiate("nothing"), nullptr);
    EXPECT_TRUE(world.logs().Contains("No template named \"nothing\""));
}

TEST(ComponentLifecycle, InactiveObjectsWakeAndStartWhenActivated) {
    Journal j;  // outlives the world, whose teardown still writes to it
    TestWorld world;
    GameObject& parent = world.scene().CreateObject("p");
    parent.SetActive(false);
    GameObject& child = world.scene().CreateObject("c", &parent);
    child.AddComponent<Recorder>(j);
    world.RunSteps(3);
    EXPECT_TRUE(j.lines.empty());
    parent.SetActive(true);
    world.Step();
    EXPECT_EQ(j.lines, (Lines{"c.Awake", "c.OnEnable", "c.Start", "c.FixedUpdate", "c.Update"}));
    j.lines.clear();
    parent.SetActive(false);
    world.Step();
    EXPECT_EQ(j.lines, (Lines{"c.OnDisable"}));
}

TEST(ComponentLifecycle, DisabledComponentGetsNoHooksButWakes) {
    Journal j;  // outlives the world, whose teardown still writes to it
    TestWorld world;
    GameObject& o = world.scene().CreateObject("o");
    auto& rec = o.AddComponent<Recorder>(j);
    rec.SetEnabled(false);
    world.RunSteps(2);
    EXPECT_EQ(j.lines, (Lines{"o.Awake", "o.OnEnable", "o.OnDisable"}));
    rec.SetEnabled(true);
    world.Step();
    EXPECT_EQ(j.Count("o.Start"), 1);
    EXPECT_EQ(rec.fixedUpdates, 1);
}

TEST(ComponentLifecycle, HooksRunInCreationOrderAndNewcomersWaitAFrame) {
    Journal j;  // outlives the world, whose teardown still writes to it
    TestWorld world;
    struct Spawner : Component {
        Journal* j;
        bool done = false;
        void Update(float) override {
            if (done) return;
            done = true;
            scene().CreateObject("late").AddComponent<Recorder>(*j);
        }
    };
    world.scene().CreateObject("first").AddComponent<Recorder>(j);
    world.scene().CreateObject("spawner").AddComponent<Spawner>().j = &j;
    world.scene().CreateObject("second").AddComponent<Recorder>(j);
    world.Step();
    EXPECT_EQ(j.lines,
              (Lines{"first.Awake", "first.OnEnable", "second.Awake", "second.OnEnable",
                     "first.Start", "second.Start", "first.FixedUpdate", "second.FixedUpdate",
                     "first.Update", "late.Awake", "late.OnEnable", "second.Update"}));
    j.lines.clear();
    world.Step();
    EXPECT_EQ(j.lines, (Lines{"late.Start", "first.FixedUpdate", "second.FixedUpdate",
                              "late.FixedUpdate", "first.Update", "second.Update", "late.Update"}));
}

TEST(ComponentLifecycle, WaitingComponentsStartInOrderWhateverChangesUnderThem) {
    Journal j;  // outlives the world, whose teardown still writes to it
    TestWorld world;
    Scene& s = world.scene();
    // Two components wait on their parents; a frame passes with nothing changing for them.
    GameObject& p1 = s.CreateObject("p1");
    p1.SetActive(false);
    GameObject& p2 = s.CreateObject("p2");
    p2.SetActive(false);
    s.CreateObject("w1", &p1).AddComponent<Recorder>(j);
    s.CreateObject("w2", &p2).AddComponent<Recorder>(j);
    GameObject& doomed = s.CreateObject("doomed");
    doomed.SetActive(false);
    doomed.AddComponent<Recorder>(j);
    world.RunSteps(2);
    EXPECT_TRUE(j.lines.empty());

    // A waiting one goes and a newcomer arrives in the same frame: the newcomer still starts.
    s.Destroy(doomed);
    s.CreateObject("late").AddComponent<Recorder>(j);
    world.Step();
    EXPECT_EQ(j.Count("late.Start"), 1);
    EXPECT_EQ(j.Count("w1.Start") + j.Count("w2.Start"), 0);

    // Woken together with a newcomer: they start in the order they were added.
    j.lines.clear();
    p2.SetActive(true);
    p1.SetActive(true);
    s.CreateObject("newest").AddComponent<Recorder>(j);
    world.Step();
    std::vector<std::string> starts;
    for (const auto& line : j.lines)
        if (line.ends_with(".Start")) starts.push_back(line);
    EXPECT_EQ(starts, (Lines{"w1.Start", "w2.Start", "newest.Start"}));

    // An enable, or a new parent that puts it in an active hierarchy, lets a waiting (awake)
    // component start too.
    j.lines.clear();
    auto& off = s.CreateObject("hidden").AddComponent<Recorder>(j);
    off.SetEnabled(false);
    GameObject& shut = s.CreateObject("shut");
    shut.SetActive(false);
    GameObject& moved = s.CreateObject("moved");
    moved.AddComponent<Recorder>(j);
    moved.transform().SetParent(&shut.transform());
    world.RunSteps(2);
    EXPECT_EQ(j.Count("hidden.Start") + j.Count("moved.Start"), 0);
    off.SetEnabled(true);
    world.Step();
    EXPECT_EQ(j.Count("hidden.Start"), 1);
    moved.transform().SetParent(nullptr);
    world.Step();
    EXPECT_EQ(j.Count("moved.Start"), 1);
}

}  // namespace
}  // namespace orv::test
