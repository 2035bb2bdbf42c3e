// SDL events into the runtime's input model, fed as synthetic events.
#include <gtest/gtest.h>

#include "content/Content.hpp"
#include "engine/Runtime.hpp"
#include "platform/desktop/SdlInput.hpp"

namespace orv {
namespace {

// Tests queue SDL events on the source, call Frame, then read the result through in(). No window
// is opened, so the size given in the constructor is what pointer positions are scaled by until a
// test sets another.
class SdlInputTest : public ::testing::Test {
protected:
    SdlInputTest() : runtime(Options()) {
        runtime.SetInputSource(&sdl);
        sdl.SetWindowSize(1280, 720);
    }
    static RuntimeOptions Options() {
        RuntimeOptions o;
        o.logToStderr = false;
        return o;
    }
    // Queued events show up in the input state only after this tick, and several events queued
    // before it share one frame.
    void Frame() { runtime.Tick(0.02); }
    const Input& in() { return runtime.input(); }

    void Key(SDL_Scancode code, bool down, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.scancode = code;
        e.key.repeat = repeat ? 1 : 0;
        sdl.Queue(e);
    }
    // Positions and deltas follow SDL's window convention, where y grows downwards; the runtime's
    // values grow upwards.
    void Motion(int x, int y, int dx, int dy) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x;
        e.motion.y = y;
        e.motion.xrel = dx;
        e.motion.yrel = dy;
        sdl.Queue(e);
    }
    void Button(Uint8 button, bool down, int x = 10, int y = 10) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.x = x;
        e.button.y = y;
        sdl.Queue(e);
    }
    void Finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        sdl.Queue(e);
    }

    // Declared before the runtime, which is given a pointer to it, so that it is destroyed after
    // the runtime.
    SdlInput sdl;
    Runtime runtime;
};

TEST_F(SdlInputTest, KeysArePressedForOneFrameHeldUntilReleased) {
    Key(SDL_SCANCODE_F, true);
    Frame();
    EXPECT_TRUE(in().GetKeyDown(Key::F));
    EXPECT_TRUE(in().GetKey(Key::F));
    Key(SDL_SCANCODE_F, true, /*repeat=*/true);  // auto-repeat is not a new press
    Frame();
    EXPECT_FALSE(in().GetKeyDown(Key::F));
    EXPECT_TRUE(in().GetKey(Key::F));
    Key(SDL_SCANCODE_F, false);
    Frame();
    EXPECT_TRUE(in().GetKeyUp(Key::F));
    EXPECT_FALSE(in().GetKey(Key::F));

    // The enum is written orv::Key here because the fixture's Key method hides the plain name as a
    // type. Keypad Enter shares Return with the main key, and a key without a counterpart, such as
    // Caps Lock, gives None.
    const std::pair<SDL_Scancode, orv::Key> table[] = {
        {SDL_SCANCODE_W, Key::W},
        {SDL_SCANCODE_Z, Key::Z},
        {SDL_SCANCODE_0, Key::Alpha0},
        {SDL_SCANCODE_1, Key::Alpha1},
        {SDL_SCANCODE_9, Key::Alpha9},
        {SDL_SCANCODE_SPACE, Key::Space},
        {SDL_SCANCODE_ESCAPE, Key::Escape},
        {SDL_SCANCODE_LSHIFT, Key::LeftShift},
        {SDL_SCANCODE_UP, Key::UpArrow},
        {SDL_SCANCODE_F11, Key::F11},
        {SDL_SCANCODE_KP_ENTER, Key::Return},
        {SDL_SCANCODE_CAPSLOCK, Key::None},
    };
    for (auto [code, key] : table)
        EXPECT_EQ(SdlInput::KeyFromScancode(code), key) << SDL_GetScancodeName(code);
}

TEST_F(SdlInputTest, MouseMotionDrivesTheAxesForOneFrame) {
    // Motions within a frame add up and are scaled by 0.1: (10 + 4) × 0.1 = 1.4 across. Vertically
    // the sum is -5, which changes sign to give 0.5.
    Motion(640, 360, 10, -5);
    Motion(650, 355, 4, 0);
    Frame();
    EXPECT_FLOAT_EQ(in().GetAxis("Mouse X"), 1.4f);
    EXPECT_FLOAT_EQ(in().GetAxis("Mouse Y"), 0.5f);  // moving up is positive
    // With no new motion the axes drop back to zero instead of keeping their last value.
    Frame();
    EXPECT_EQ(in().GetAxis("Mouse X"), 0.0f);
    EXPECT_EQ(in().GetAxis("Mouse Y"), 0.0f);

    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    // Two wheel steps at 0.1 each give 0.2.
    wheel.wheel.y = 2;
    sdl.Queue(wheel);
    Button(SDL_BUTTON_RIGHT, true);
    Frame();
    EXPECT_FLOAT_EQ(in().GetAxis("Mouse ScrollWheel"), 0.2f);
    // Buttons are numbered from 0 with the right one as 1, unlike SDL's own constants, which start
    // at 1 and have the right one as 3.
    EXPECT_TRUE(in().GetMouseButtonDown(1));
    EXPECT_FALSE(in().GetMouseButton(0));
}

TEST_F(SdlInputTest, PointerIsInReferenceCanvasPixelsFromTheBottomLeft) {
    struct Case {
        int w, h, x, y;
        Vec2 expected;
    };
    // Each axis scales on its own to 2560×1080 and y is flipped. In a 640×480 window, the point
    // 160,360 gives x = 160 × 4 = 640 and y = (480 - 360) × 2.25 = 270.
    const Case cases[] = {
        {1280, 720, 0, 0, {0, 1080}},       {1280, 720, 1280, 720, {2560, 0}},
        {1280, 720, 640, 360, {1280, 540}}, {640, 480, 160, 360, {640, 270}},
        {2560, 1080, 100, 1000, {100, 80}}, {1920, 1080, 960, 0, {1280, 1080}},
    };
    for (const Case& c : cases) {
        sdl.SetWindowSize(c.w, c.h);
        Motion(c.x, c.y, 0, 0);
        Frame();
        EXPECT_FLOAT_EQ(in().mousePosition().x, c.expected.x)
            << c.w << "x" << c.h << " at " << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(in().mousePosition().y, c.expected.y)
            << c.w << "x" << c.h << " at " << c.x << "," << c.y;
    }
    // A click reports where it happened.
    sdl.SetWindowSize(1280, 720);
    // No motion comes before this press, so the pointer must take its position from the button
    // event itself: the top right corner of the window is the top right of the canvas.
    Button(SDL_BUTTON_LEFT, true, 1280, 0);
    Frame();
    EXPECT_TRUE(in().GetMouseButtonDown(0));
    EXPECT_EQ(in().mousePosition(), Vec2(2560, 1080));
}

TEST_F(SdlInputTest, LockedPointerRestsAtTheCentreWhileAxesMove) {
    // While locked, the event's position 5,5 is ignored and the pointer reads as half of
    // 2560×1080. The relative movement still counts: 20 × 0.1 = 2.
    sdl.SetPointerLocked(true);
    Motion(5, 5, 20, 0);
    Frame();
    EXPECT_EQ(in().mousePosition(), Vec2(1280, 540));
    EXPECT_FLOAT_EQ(in().GetAxis("Mouse X"), 2.0f);
}

TEST_F(SdlInputTest, FingersGoThroughTheirPhases) {
    // SDL gives finger positions as fractions of the window from the top left, so 0.25,0.5 becomes
    // 0.25 × 2560 = 640 and (1 - 0.5) × 1080 = 540. SDL's id 77 is replaced by the lowest free
    // number, here 0.
    Finger(SDL_FINGERDOWN, 77, 0.25f, 0.5f);
    Frame();
    ASSERT_EQ(in().touchCount(), 1);
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Began);
    EXPECT_EQ(in().GetTouch(0).fingerId, 0);
    EXPECT_EQ(in().GetTouch(0).position, Vec2(640, 540));
    Frame();
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Stationary);
    // The new position is 1280,810, and the delta is its difference from the previous 640,540.
    // Moving up the window makes y grow.
    Finger(SDL_FINGERMOTION, 77, 0.5f, 0.25f);
    Frame();
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Moved);
    EXPECT_EQ(in().GetTouch(0).deltaPosition, Vec2(640, 270));
    EXPECT_EQ(in().GetTouch(0).position, Vec2(1280, 810));

    Finger(SDL_FINGERDOWN, 99, 0.9f, 0.9f);  // a second finger gets the next number
    Frame();
    ASSERT_EQ(in().touchCount(), 2);
    EXPECT_EQ(in().GetTouch(1).fingerId, 1);
    // A lifted finger stays in the list for one frame as Ended and is gone in the next, which is
    // when its number becomes free.
    Finger(SDL_FINGERUP, 77, 0.5f, 0.25f);
    Frame();
    EXPECT_EQ(in().GetTouch(0).phase, TouchPhase::Ended);
    Frame();
    ASSERT_EQ(in().touchCount(), 1);
    Finger(SDL_FINGERDOWN, 55, 0.1f, 0.1f);  // the freed number is reused
    Frame();
    // Index and number are separate: finger 99 has moved to index 0 but keeps number 1, while the
    // new finger sits at index 1 with number 0.
    EXPECT_EQ(in().GetTouch(1).fingerId, 0);

    // Losing focus cancels every touch and releases held keys.
    Key(SDL_SCANCODE_W, true);
    Frame();
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    sdl.Queue(focus);
    Frame();
    for (const Touch& t : in().touches()) EXPECT_EQ(t.phase, TouchPhase::Canceled);
    EXPECT_FALSE(in().GetKey(Key::W));
    // Cancelled touches, like ended ones, are reported for a single frame.
    Frame();
    EXPECT_EQ(in().touchCount(), 0);
    Finger(SDL_FINGERMOTION, 99, 0.5f, 0.5f);  // a cancelled finger's later events are ignored
    Frame();
    EXPECT_EQ(in().touchCount(), 0);
}

TEST_F(SdlInputTest, TypedTextReachesTheInputString) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // The escaped bytes form one non-ASCII character in UTF-8, which must arrive whole and
    // unchanged.
    std::snprintf(e.text.text, sizeof(e.text.text), "%s", "Ann\xC3\xA9");
    sdl.Queue(e);
    Frame();
    EXPECT_EQ(in().inputString(), "Ann\xC3\xA9");
    Frame();
    EXPECT_EQ(in().inputString(), "");
}

TEST_F(SdlInputTest, EscapeOnTheCreditsScreenGoesBackToTheLoginScreen) {
    RegisterContent(runtime);
    ASSERT_TRUE(runtime.LoadSceneNow(3));
    Frame();
    EXPECT_EQ(runtime.scene().buildIndex(), 3);
    // The press is seen by the scene's own code, so content has to be registered and scene 3
    // loaded before it is queued. Escape must lead to scene 0 without requesting a quit.
    Key(SDL_SCANCODE_ESCAPE, true);
    Frame();
    Frame();
    EXPECT_FALSE(runtime.quitRequested());
    EXPECT_EQ(runtime.scene().buildIndex(), 0);
}

TEST_F(SdlInputTest, ControllerButtonsAndAxesReachTheControlsAndLetGoWhenPulled) {
    SDL_Event b{};
    b.type = SDL_CONTROLLERBUTTONDOWN;
    b.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    sdl.Queue(b);
    SDL_Event up{};
    up.type = SDL_CONTROLLERAXISMOTION;
    up.caxis.axis = SDL_CONTROLLER_AXIS_LEFTY;
    // SDL's stick axis is negative upwards, while LeftY is positive upwards. The extreme value
    // -32768 must come out as exactly 1, although the positive end stops at 32767.
    up.caxis.value = -32768;  // SDL's up
    sdl.Queue(up);
    SDL_Event trigger{};
    trigger.type = SDL_CONTROLLERAXISMOTION;
    trigger.caxis.axis = SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    trigger.caxis.value = 32767;
    sdl.Queue(trigger);
    Frame();
    // Pad input is readable directly and also holds the matching keyboard keys, so code that asks
    // only for keys works with a controller too.
    EXPECT_TRUE(in().GetPadButton(PadButton::A));
    EXPECT_FLOAT_EQ(in().GetPadAxis(PadAxis::LeftY), 1.0f);
    EXPECT_TRUE(in().GetKey(orv::Key::R));  // boost
    EXPECT_TRUE(in().GetKey(orv::Key::W));  // forward
    EXPECT_TRUE(in().GetKey(orv::Key::F));  // fire
    // A controller that was never opened is removed all the same: nothing stays held.
    SDL_Event gone{};
    gone.type = SDL_CONTROLLERDEVICEREMOVED;
    gone.cdevice.which = 1234;
    sdl.Queue(gone);
    Frame();
    EXPECT_FALSE(in().GetPadButton(PadButton::A));
    EXPECT_FALSE(in().GetKey(orv::Key::W));
    EXPECT_FALSE(in().GetKey(orv::Key::F));
}

}  // namespace
}  // namespace orv
