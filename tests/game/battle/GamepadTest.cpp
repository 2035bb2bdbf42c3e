// A controller through the input model flies the same ship step as the keys, moves a visible
// focus over the battle's menu, and lets go of everything when it is pulled out.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/audio/ControlsMenu.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

SpaceshipController* StillShip(Battle& battle) {
    SpaceshipController* ship = battle.Join(0, {"Ann", 0, 1});
    if (!ship) return nullptr;
    battle.Place(0, {0, 2000, 0}, {0, 2000, 100});
    ship->rb->SetDamping(0, 0.99f);
    battle.Step();
    return ship;
}

// Holds copies of what a flight ended with, because the battle and its ship are gone once Fly
// returns.
struct Flown {
    Vec3 position, velocity;
    Quat rotation;
    float energy;
    std::string log;
};

// The script gets the input and the current world time and schedules its events before the run
// starts. Each call builds its own battle from the same setup, so two results differ only through
// their scripts.
Flown Fly(const std::function<void(ScriptedInput&, double)>& script, double seconds = 1.0) {
    Battle battle(1);
    SpaceshipController* ship = StillShip(battle);
    // EXPECT is used because ASSERT cannot appear in a function that returns a value; the early
    // return then keeps the null ship from being used.
    EXPECT_NE(ship, nullptr);
    if (!ship) return {};
    script(battle.input(0), battle.world().now());
    battle.RunSeconds(seconds);
    return {ship->transform().position(), ship->rb->velocity(), ship->transform().rotation(),
            ship->energy, ship->logs ? ship->logs->text : std::string()};
}

TEST(Gamepad, FliesTheSameStepAsTheKeys) {
    struct Case {
        const char* name;
        Key key;
        std::function<void(ScriptedInput&, double)> pad;
    };
    // Builds a script that holds an axis for 0.6 s. The values are captured by copy, since the
    // script runs after this call has returned.
    auto stick = [](PadAxis axis, float v) {
        return [axis, v](ScriptedInput& in, double t) {
            in.PadConnected(t, 1);
            in.PadAxisAt(t, axis, v);
            in.PadAxisAt(t + 0.6, axis, 0.0f);
        };
    };
    auto button = [](PadButton b) {
        return [b](ScriptedInput& in, double t) {
            in.PadConnected(t, 1);
            in.PadButtonAt(t, b, true);
            in.PadButtonAt(t + 0.6, b, false);
        };
    };
    // Several sticks are pushed only part of the way, such as -0.8 and 0.7, and must still match
    // the key exactly: past the dead zone, thrust does not depend on how far the stick is pushed.
    const Case cases[] = {
        {"forward", Key::W, stick(PadAxis::LeftY, 1.0f)},
        {"back", Key::S, stick(PadAxis::LeftY, -0.8f)},
        {"right", Key::D, stick(PadAxis::LeftX, 0.7f)},
        {"left", Key::A, stick(PadAxis::LeftX, -1.0f)},
        {"rise", Key::Q, button(PadButton::RightShoulder)},
        {"sink", Key::E, button(PadButton::LeftShoulder)},
        {"boost", Key::R, button(PadButton::A)},
        {"fire", Key::F, stick(PadAxis::RightTrigger, 1.0f)},
        {"forward on the D-pad", Key::W, button(PadButton::DpadUp)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Flown keys = Fly([&](ScriptedInput& in, double t) { in.HoldKey(c.key, t, t + 0.6); });
        const Flown pad = Fly(c.pad);
        // Exact equality is intended: if the controller leads to the same input on the same steps,
        // the two flights run the same arithmetic.
        EXPECT_EQ(keys.position, pad.position);
        EXPECT_EQ(keys.velocity, pad.velocity);
        EXPECT_EQ(keys.energy, pad.energy);
        EXPECT_EQ(keys.log, pad.log);
        // Two flights in which nothing happened would also be equal, so the key's flight must
        // differ from an idle one in speed or energy.
        const Flown still = Fly([](ScriptedInput&, double) {});
        EXPECT_TRUE(keys.velocity != still.velocity || keys.energy != still.energy)
            << "the key did nothing";
    }
}

TEST(Gamepad, StickInsideTheDeadZoneDoesNothing) {
    const Flown still = Fly([](ScriptedInput&, double) {});
    const Flown nudged = Fly([](ScriptedInput& in, double t) {
        in.PadConnected(t, 1);
        in.PadAxisAt(t, PadAxis::LeftY, 0.2f);  // the default dead zone is 0.25
        in.PadAxisAt(t, PadAxis::RightX, 0.2f);
    });
    EXPECT_EQ(still.velocity, nudged.velocity);
    EXPECT_EQ(still.rotation, nudged.rotation);
}

TEST(Gamepad, RightStickLooksAsTheMouseDoes) {
    const float travel = 0.7f;
    const ControlBindings defaults = ControlBindings::Defaults();
    // The stick past the dead zone, rescaled from its edge, turns the look axes at the look
    // speed: the same amount each frame as this mouse movement.
    const float rescaled = (travel - defaults.deadZone) / (1.0f - defaults.deadZone);
    // With the default dead zone of 0.25, a travel of 0.7 rescales to 0.45 / 0.75 = 0.6 of the
    // full look speed.
    const double step = 1.0 / 50.0;
    // One movement per step for 25 steps, each a microsecond early so that it falls within the
    // step it is meant for.
    const Flown mouse = Fly([&](ScriptedInput& in, double t) {
        for (int i = 1; i <= 25; ++i)
            in.MouseAxes(t + i * step - 1e-6,
                         {rescaled * defaults.padLookSpeed * static_cast<float>(step), 0.0f});
    });
    // The stick is set once, just before the first of those steps, and let go just after the 25th,
    // so it acts on as many steps as the mouse does.
    const Flown pad = Fly([&](ScriptedInput& in, double t) {
        in.PadConnected(t, 1);
        in.PadAxisAt(t + step - 1e-6, PadAxis::RightX, travel);
        in.PadAxisAt(t + 25 * step + 1e-6, PadAxis::RightX, 0.0f);
    });
    // Makes sure that the mouse turned the ship at all; otherwise two unturned ships would pass
    // the comparison.
    EXPECT_NE(mouse.rotation, Quat(1, 0, 0, 0));
    // The dot product of two equal unit quaternions is 1. The tolerance allows for rounding, as
    // the two inputs reach the angle by different sums.
    EXPECT_NEAR(glm::dot(mouse.rotation, pad.rotation), 1.0f, 1e-5f);
}

TEST(Gamepad, StartOpensTheMenuWhereTheControllerMovesAFocus) {
    Battle battle(1);
    SpaceshipController* ship = StillShip(battle);
    ASSERT_NE(ship, nullptr);
    ScriptedInput& in = battle.input(0);
    Runtime& rt = battle.runtime(0);
    double t = battle.world().now();
    in.PadConnected(t, 1);
    in.TapPad(t + 0.1, PadButton::Start);
    battle.RunSeconds(0.3);
    ASSERT_TRUE(ship->ESC && ship->ESC->activeSelf());
    EXPECT_TRUE(rt.input().padMenuMode());
    ASSERT_TRUE(rt.navigator().focusShown());
    // Kept so that the stick movement can be shown to have changed the focus.
    const std::uint64_t first = rt.navigator().focused();

    // In the menu the stick steers the focus, not the ship.
    t = battle.world().now();
    in.PadAxisAt(t, PadAxis::LeftY, -1.0f);
    battle.RunSeconds(0.1);
    in.PadAxisAt(battle.world().now(), PadAxis::LeftY, 0.0f);
    battle.RunSeconds(0.2);
    EXPECT_NE(rt.navigator().focused(), first);
    EXPECT_NEAR(glm::length(ship->rb->velocity()), 0.0f, 1e-4f);

    // B goes back as Escape does; the controller flies again.
    in.TapPad(battle.world().now(), PadButton::B);
    battle.RunSeconds(0.3);
    EXPECT_FALSE(ship->ESC->activeSelf());
    EXPECT_FALSE(rt.input().padMenuMode());
    EXPECT_FALSE(rt.navigator().focusShown());
}

TEST(Gamepad, TheFocusReachesAndPressesTheMenusButtons) {
    Battle battle(1);
    SpaceshipController* ship = StillShip(battle);
    ASSERT_NE(ship, nullptr);
    ScriptedInput& in = battle.input(0);
    Runtime& rt = battle.runtime(0);
    in.PadConnected(battle.world().now(), 1);
    in.TapPad(battle.world().now() + 0.05, PadButton::Start);
    battle.RunSeconds(0.2);
    ASSERT_TRUE(ship->ESC->activeSelf());
    // Down the menu until the "Controls" button has the focus, then press it.
    GameObject* controls = rt.scene().Find("ControlsButton");
    ASSERT_NE(controls, nullptr);
    // The navigator reports its focus as a serial number, so the walk compares serials and not
    // pointers.
    const std::uint64_t target = controls->GetComponent<Button>()->serial();
    const std::uint64_t beside = rt.scene().Find("DisplayButton")->GetComponent<Button>()->serial();
    // Taps down until the target has the focus. From the "DisplayButton" it taps left instead,
    // because that button sits beside the target and going down would miss it. The limit of 12
    // taps ends a walk that never arrives, and the assertion after the loop reports it.
    for (int i = 0; i < 12 && rt.navigator().focused() != target; ++i) {
        const bool right = rt.navigator().focused() == beside;
        in.TapPad(battle.world().now(), right ? PadButton::DpadLeft : PadButton::DpadDown);
        battle.RunSeconds(0.1);
    }
    ASSERT_EQ(rt.navigator().focused(), target);
    in.TapPad(battle.world().now(), PadButton::A);
    battle.RunSeconds(0.1);
    GameObject* page = rt.scene().Find("ControlsPage");
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->activeInHierarchy());
}

TEST(Gamepad, PullingTheControllerOutLetsGo) {
    const Flown keys = Fly([](ScriptedInput& in, double t) { in.HoldKey(Key::W, t, t + 0.3); });
    const Flown pulled = Fly([](ScriptedInput& in, double t) {
        in.PadConnected(t, 1);
        in.PadAxisAt(t, PadAxis::LeftY, 1.0f);
        // No event brings the axis back to 0, so the thrust can end only through the disconnect.
        // The speed must then equal that of a key held for the same 0.3 s.
        in.PadConnected(t + 0.3, 0);  // the stick was still forward
    });
    EXPECT_EQ(keys.velocity, pulled.velocity);
}

}  // namespace
}  // namespace orv::test
