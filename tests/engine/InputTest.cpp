/*
 * Checks the input state as two kinds of reader see it. BeginFrame opens a frame: it drops the
 * one-frame events and motion of the last one, and what is set afterwards belongs to the new
 * frame. Between BeginFixedStep and EndFixedStep the same getters answer from what has gathered
 * since the previous step, so that a step misses nothing when several frames pass without one.
 * Most of these tests drive an Input directly; the scripted key goes through a whole world.
 */
#include <gtest/gtest.h>

#include "TestWorld.hpp"
#include "engine/Scene.hpp"

namespace orv::test {
namespace {

TEST(Input, ScriptedKeysAreHeldBetweenTheirTimesAndPressedOnce) {
    TestWorld world;
    world.input().HoldKey(Key::F, 0.1, 0.3);
    struct Probe : Component {
        int heldSteps = 0, downs = 0, ups = 0;
        // The bool adds 1 for each step the key is held: 0.1 s to 0.3 s is 0.2 s, or 10 steps of
        // 0.02 s.
        void FixedUpdate(float) override { heldSteps += runtime().input().GetKey(Key::F); }
        void Update(float) override {
            downs += runtime().input().GetKeyDown(Key::F);
            ups += runtime().input().GetKeyUp(Key::F);
        }
    };
    auto& p = world.scene().CreateObject("p").AddComponent<Probe>();
    world.RunSeconds(1);
    EXPECT_EQ(p.heldSteps, 10);
    EXPECT_EQ(p.downs, 1);
    EXPECT_EQ(p.ups, 1);
    EXPECT_EQ(KeyFromName("f"), Key::F);
    EXPECT_EQ(KeyFromName("LeftShift"), Key::LeftShift);
    // An unknown name gives Key::None, not an error.
    EXPECT_EQ(KeyFromName("nonsense"), Key::None);
}

TEST(Input, TouchPhasesAdvanceFrameByFrame) {
    Input in;
    in.BeginFrame();
    in.SetTouch(3, {100, 100}, TouchPhase::Began);
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    in.BeginFrame();
    // A finger that reports nothing new turns from Began to Stationary by itself when the next
    // frame opens.
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);
    in.SetTouch(3, {110, 95}, TouchPhase::Moved);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Moved);
    // The delta is taken from the previous position: 110 - 100 = 10 and 95 - 100 = -5.
    EXPECT_EQ(in.GetTouch(0).deltaPosition, Vec2(10, -5));
    in.SetTouch(7, {5, 5}, TouchPhase::Began);
    EXPECT_EQ(in.touchCount(), 2);
    in.BeginFrame();
    EXPECT_EQ(in.GetTouch(0).deltaPosition, Vec2(0, 0));
    in.SetTouch(3, {110, 95}, TouchPhase::Ended);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Ended);
    // An ended touch can be read for the rest of its frame and is dropped here. Finger 7 then
    // moves from index 1 to index 0, so code that follows a finger must go by fingerId and not by
    // index.
    in.BeginFrame();
    ASSERT_EQ(in.touchCount(), 1);
    EXPECT_EQ(in.GetTouch(0).fingerId, 7);
}

TEST(Input, MouseAxesLastOneFrame) {
    Input in;
    in.BeginFrame();
    in.AddMouseAxes({1.5f, -2});
    in.AddMouseAxes({0.5f, 0});
    // Motion within one frame adds up: 1.5 + 0.5 = 2.
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), 2.0f);
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse Y"), -2.0f);
    in.BeginFrame();
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), 0.0f);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

TEST(Input, FixedStepsSeeWhatArrivedSinceTheLastStep) {
    Input in;
    // Three frames without a step: a tap, a held key and motion in each.
    in.BeginFrame();
    in.SetKey(Key::Escape, true);
    in.SetKey(Key::Escape, false);
    in.AddMouseAxes({1, 0});
    in.SetTouch(0, {10, 10}, TouchPhase::Began);
    in.BeginFrame();
    EXPECT_FALSE(in.GetKeyDown(Key::Escape));  // the frame view has moved on
    in.SetKey(Key::F, true);
    in.AddMouseAxes({2, 1});
    in.SetTouch(0, {15, 10}, TouchPhase::Moved);
    in.BeginFrame();
    in.AddMouseAxes({0.5f, 0});
    in.SetTouch(0, {20, 12}, TouchPhase::Moved);
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), 0.5f);

    in.BeginFixedStep();
    EXPECT_TRUE(in.GetKeyDown(Key::Escape));
    EXPECT_TRUE(in.GetKey(Key::Escape));  // tapped between two steps: held for this one
    EXPECT_TRUE(in.GetKeyUp(Key::Escape));
    EXPECT_TRUE(in.GetKeyDown(Key::F));
    // The three frames add up: 1 + 2 + 0.5 = 3.5.
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), 3.5f);
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse Y"), 1.0f);
    ASSERT_EQ(in.touchCount(), 1);
    // Began wins over the later moves, so a step still learns that the touch is new. The delta
    // spans the whole wait, from (10, 10) to (20, 12).
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in.GetTouch(0).deltaPosition, Vec2(10, 2));
    in.EndFixedStep();

    // A second step in the same frame sees only what is still held.
    in.BeginFixedStep();
    // The first step used up the presses and the motion, so nothing is reported twice.
    EXPECT_FALSE(in.GetKeyDown(Key::Escape));
    EXPECT_FALSE(in.GetKey(Key::Escape));
    EXPECT_FALSE(in.GetKeyDown(Key::F));
    EXPECT_TRUE(in.GetKey(Key::F));
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), 0.0f);
    EXPECT_EQ(in.GetTouch(0).phase, TouchPhase::Stationary);
    in.EndFixedStep();
    EXPECT_FLOAT_EQ(in.GetAxis("Mouse X"), 0.5f);  // the frame view is untouched by steps
}

}  // namespace
}  // namespace orv::test
