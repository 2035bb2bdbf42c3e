// The pilot's fixed step reads the same presses and the same motion at any frame rate: input
// that arrives in frames without a fixed step is kept until the next step reads it.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "engine/GameObject.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

struct RateResult {
    int menuOpenings = 0;
    float yaw = 0.0f;
    float forwardSpeed = 0.0f;
};

// Eight taps of Escape (down and up a millisecond apart, so often in one frame), mouse motion
// in many small events, and a short tap of W, all played at `fps` frames a second.
RateResult FlyAt(double fps) {
    RateResult r;
    Battle battle(1);
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    if (!ship) return r;
    battle.Place(0, {0, 2000, 0}, {0, 2000, 100});
    ship->rb->SetDamping(0, 0.99f);
    battle.Step();
    const float yaw0 = ship->currentRotation.x;
    ScriptedInput& input = battle.input(0);
    const double t0 = battle.world().now() + 0.05;
    for (int i = 0; i < 8; ++i) {
        input.KeyDown(t0 + 0.25 * i, Key::Escape);
        input.KeyUp(t0 + 0.25 * i + 0.001, Key::Escape);
    }
    for (int i = 0; i < 500; ++i) input.MouseAxes(t0 + 0.002 * i, {0.002f, 0.0f});  // 1 unit
    input.KeyDown(t0 + 0.503, Key::W);
    input.KeyUp(t0 + 0.506, Key::W);  // shorter than a fixed step
    bool wasOpen = false;
    const double frame = 1.0 / fps;
    for (double t = battle.world().now(); t < t0 + 2.5; t += frame) {
        battle.world().Frame(frame);
        const bool open = ship->ESC->activeSelf();
        if (open && !wasOpen) {
            ++r.menuOpenings;
            ship->backfromESC();  // the player closes it with the menu's button
        }
        wasOpen = open && ship->ESC->activeSelf();
    }
    r.yaw = ship->currentRotation.x - yaw0;
    r.forwardSpeed = glm::dot(ship->rb->velocity(), ship->transform().forward());
    return r;
}

TEST(InputAtFrameRates, SamePressesSameTurnSameThrustAt30To240Fps) {
    const RateResult reference = FlyAt(50.0);  // one frame per fixed step
    ASSERT_EQ(reference.menuOpenings, 8);
    EXPECT_GT(reference.yaw, 1.0f);           // one axis unit, eased by the look smoothing
    EXPECT_GT(reference.forwardSpeed, 0.0f);  // the W tap counted for one step
    for (double fps : {30.0, 60.0, 144.0, 240.0}) {
        SCOPED_TRACE(std::to_string(fps) + " fps");
        const RateResult r = FlyAt(fps);
        EXPECT_EQ(r.menuOpenings, 8);
        EXPECT_NEAR(r.yaw, reference.yaw, 0.02f * reference.yaw);
        EXPECT_NEAR(r.forwardSpeed, reference.forwardSpeed, 0.01f);
    }
}

}  // namespace
}  // namespace orv::test
