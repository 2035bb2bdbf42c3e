/*
 * Covers how objects and components end and what a Handle reads afterwards. Destroy only marks its
 * target; the removal, with OnDestroy for the object and its children, comes at the end of the
 * frame, or after a delay in game time. Until then a handle still resolves, and from then on it
 * reads empty, even if the slot has a new owner or the scene has been replaced.
 */
#include <gtest/gtest.h>

#include "Recorder.hpp"
#include "TestWorld.hpp"
#include "engine/Scene.hpp"

namespace orv::test {
namespace {

TEST(Destroy, IsDeferredToTheEndOfTheFrameAndTakesChildren) {
    Journal j;  // outlives the world, whose teardown still writes to it
    TestWorld world;
    struct Killer : Component {
        Handle<GameObject> victim;
        bool sawVictimAfterDestroy = false;
        void Update(float) override {
            if (GameObject* v = victim.Get()) {
                scene().Destroy(*v);
                // Checked straight after the call: the handle must still resolve, with the object
                // reporting that it is on its way out.
                sawVictimAfterDestroy = victim.Get() != nullptr && victim->IsDestroying();
            }
        }
    };
    GameObject& victim = world.scene().CreateObject("victim");
    victim.AddComponent<Recorder>(j);
    GameObject& child = world.scene().CreateObject("child", &victim);
    child.AddComponent<Recorder>(j);
    Handle<GameObject> childHandle(child);
    auto& killer = world.scene().CreateObject("killer").AddComponent<Killer>();
    // The victim was created before the killer and hooks run in creation order, so the victim's
    // one Update is already done when it is marked.
    killer.victim = victim;

    world.Step();
    EXPECT_TRUE(killer.sawVictimAfterDestroy);  // still there within the frame
    EXPECT_EQ(j.Count("victim.OnDestroy"), 1);
    EXPECT_EQ(j.Count("child.OnDestroy"), 1);
    EXPECT_FALSE(killer.victim);
    EXPECT_FALSE(childHandle);
    EXPECT_EQ(world.scene().Find("victim"), nullptr);
    EXPECT_EQ(world.scene().objectCount(), 1u);
    world.Step();
    EXPECT_EQ(j.Count("victim.Update"), 1);  // the frame it was destroyed in, then never
}

TEST(Destroy, DelayedDestroyWaitsGameTime) {
    TestWorld world;
    GameObject& o = world.scene().CreateObject("o");
    Handle<GameObject> h(o);
    world.scene().Destroy(o, 0.5f);
    // 0.48 s is 24 steps, just short of the 0.5 s delay; the next two steps reach 0.52 s and pass
    // it.
    world.RunSeconds(0.48);
    EXPECT_TRUE(h);
    world.RunSeconds(0.04);
    EXPECT_FALSE(h);
}

TEST(Handle, StaleHandlesReadEmptyEvenWhenTheSlotIsReused) {
    Journal j;
    TestWorld world;
    GameObject& a = world.scene().CreateObject("a");
    auto& rec = a.AddComponent<Recorder>(j);
    Handle<GameObject> objectHandle(a);
    Handle<Recorder> componentHandle(rec);
    Handle<Transform> transformHandle(a.transform());
    world.scene().Destroy(a);
    world.Step();
    EXPECT_FALSE(objectHandle);
    EXPECT_FALSE(componentHandle);
    EXPECT_FALSE(transformHandle);
    // The freed slot goes to a new object; the old handles must not see it.
    GameObject& b = world.scene().CreateObject("b");
    // Both objects share one index, so a handle that compared only the index would wrongly resolve
    // to b.
    EXPECT_EQ(b.id().index, objectHandle.objectId().index);
    EXPECT_FALSE(objectHandle);
    EXPECT_TRUE(Handle<GameObject>(b));
}

TEST(Handle, ComponentHandleEmptiesWhenOnlyTheComponentIsRemoved) {
    Journal j;  // outlives the world, whose teardown still writes to it
    TestWorld world;
    GameObject& a = world.scene().CreateObject("a");
    auto& rec = a.AddComponent<Recorder>(j);
    Handle<Recorder> h(rec);
    world.scene().Destroy(rec);
    EXPECT_EQ(a.GetComponent<Recorder>(), nullptr);  // gone from look-ups at once
    world.Step();
    EXPECT_FALSE(h);
    EXPECT_EQ(j.Count("a.OnDestroy"), 1);
    // Removed before its first frame, the component gets OnDestroy but no Start.
    EXPECT_EQ(j.Count("a.Start"), 0);
    EXPECT_TRUE(Handle<GameObject>(a));
}

TEST(Handle, OutlivingItsSceneReadsEmpty) {
    TestWorld world;
    Handle<GameObject> h(world.scene().CreateObject("a"));
    // The handle is read after its scene has been replaced, so Get must not depend on the old
    // scene still being there.
    world.runtime().LoadSceneNow(0);
    EXPECT_FALSE(h);
}

}  // namespace
}  // namespace orv::test
