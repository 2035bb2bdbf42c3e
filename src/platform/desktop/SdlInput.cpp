/*
 * Turns SDL events into calls on the engine's Input in two steps. Queue filters and stores events
 * as they arrive, and Poll later replays them in the same order through Apply, which translates
 * each one with the static mapping functions. Window size changes are the exception: they take
 * effect inside Queue, so pointer positions still waiting are converted with the newest size.
 * Between polls the class keeps the numbers given to touching fingers and the open controllers,
 * and CloseControllers gives the latter back to SDL.
 */
#include "platform/desktop/SdlInput.hpp"

#include <algorithm>

namespace orv {

SdlInput::SdlInput(Config config) : config_(config) {}

// Each side is raised to at least 1, so a window reported as 0 by 0 is stored as 1 by 1 and the
// canvas conversion gets no empty screen from here.
void SdlInput::SetWindowSize(int width, int height) {
    window_ = {static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1))};
}

Vec2 SdlInput::ToCanvas(float x, float y) const {
    ScreenMetrics screen;
    screen.size = window_;
    screen.safeArea = safeArea_;
    return ScreenToCanvas({x, y}, screen, config_.referenceCanvas);
}

// SDL gives finger positions as fractions of the window, so they are scaled to window units first:
// x = 0.5 in a window 1280 wide becomes 640 before ToCanvas.
Vec2 SdlInput::TouchToCanvas(float x, float y) const {
    return ToCanvas(x * window_.x, y * window_.y);
}

void SdlInput::Queue(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
        case SDL_TEXTINPUT:
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            // The event is copied whole, including the characters of a text input, so it stays
            // valid until Poll.
            queue_.push_back(e);
            break;
        case SDL_WINDOWEVENT:
            // Losing focus is queued rather than applied at once, so keys pressed earlier in the
            // queue are released after they are applied, not before. Window events other than
            // these two are dropped.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) queue_.push_back(e);
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                SetWindowSize(e.window.data1, e.window.data2);
            break;
        default:
            break;
    }
}

// Applies the waiting events in arrival order, then empties the queue so that none is applied
// twice.
void SdlInput::Poll(Input& input, double /*now*/) {
    for (const SDL_Event& e : queue_) Apply(input, e);
    queue_.clear();
    // While locked, Apply ignores absolute pointer positions, and the pointer is put at the middle
    // of the reference canvas on every poll, even one without events.
    if (locked_) input.SetMousePosition(config_.referenceCanvas * 0.5f);
}

// Gives the small number of an SDL finger, or -1 for an unknown finger when `create` is false. A
// number is reused once its finger is gone: with 0 and 1 down, lifting 0 and touching again yields
// 0, while finger 1 keeps its number.
int SdlInput::FingerIndex(SDL_FingerID id, bool create) {
    auto it = fingers_.find(id);
    if (it != fingers_.end()) return it->second;
    if (!create) return -1;
    // Lowest free number, as phones number their fingers.
    int n = 0;
    while (
        std::any_of(fingers_.begin(), fingers_.end(), [n](const auto& f) { return f.second == n; }))
        ++n;
    fingers_[id] = n;
    return n;
}

void SdlInput::Apply(Input& input, const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Held keys repeat only for a text field (Backspace held deletes on).
            if (e.key.repeat && !input.textEntry()) break;
            input.SetKey(KeyFromScancode(e.key.keysym.scancode), e.type == SDL_KEYDOWN);
            break;
        case SDL_MOUSEMOTION:
            if (!locked_)
                input.SetMousePosition(
                    ToCanvas(static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)));
            // Relative motion counts even while locked. SDL's y grows downwards, so it is negated:
            // yrel = -4 at a sensitivity of 0.5 gives +2, upwards.
            input.AddMouseAxes({static_cast<float>(e.motion.xrel) * config_.mouseSensitivity,
                                -static_cast<float>(e.motion.yrel) * config_.mouseSensitivity});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!locked_)
                input.SetMousePosition(
                    ToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            // The position is set before the button, so a click lands where the event happened and
            // not where the last motion ended.
            input.SetMouseButton(ButtonFromSdl(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL: {
            // A flipped wheel reports its sign reversed, and the factor undoes that: y = -1
            // flipped counts as +1 notch.
            const float notches = static_cast<float>(e.wheel.y) *
                                  (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f);
            input.AddScroll(notches * config_.scrollStep);
            break;
        }
        case SDL_FINGERDOWN: {
            const int id = FingerIndex(e.tfinger.fingerId, true);
            input.SetTouch(id, TouchToCanvas(e.tfinger.x, e.tfinger.y), TouchPhase::Began);
            break;
        }
        case SDL_FINGERMOTION: {
            // Motion never creates a number: a finger forgotten after a focus loss stays ignored
            // until it touches down again.
            const int id = FingerIndex(e.tfinger.fingerId, false);
            if (id >= 0)
                input.SetTouch(id, TouchToCanvas(e.tfinger.x, e.tfinger.y), TouchPhase::Moved);
            break;
        }
        case SDL_FINGERUP: {
            const int id = FingerIndex(e.tfinger.fingerId, false);
            if (id < 0) break;
            input.SetTouch(id, TouchToCanvas(e.tfinger.x, e.tfinger.y), TouchPhase::Ended);
            // Erased only after the end of the touch has been reported under its number, which is
            // then free for the next finger.
            fingers_.erase(e.tfinger.fingerId);
            break;
        }
        case SDL_TEXTINPUT:
            input.AddText(e.text.text);
            break;
        case SDL_CONTROLLERDEVICEADDED:
            // For a device added, `which` is the device index; afterwards the instance id.
            if (SDL_GameController* pad = SDL_GameControllerOpen(e.cdevice.which)) {
                const SDL_JoystickID id =
                    SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
                if (controllers_.count(id))
                    SDL_GameControllerClose(pad);  // opened twice: SDL counts references
                else
                    controllers_[id] = pad;
            }
            // Sent even when opening failed or the controller was already known; the count is then
            // unchanged.
            input.SetPadConnected(static_cast<int>(controllers_.size()));
            break;
        case SDL_CONTROLLERDEVICEREMOVED: {
            // An instance id that is not in the table leaves it as it is.
            auto it = controllers_.find(e.cdevice.which);
            if (it != controllers_.end()) {
                SDL_GameControllerClose(it->second);
                controllers_.erase(it);
            }
            // What the pulled controller held is let go.
            input.SetPadConnected(0);
            input.SetPadConnected(static_cast<int>(controllers_.size()));
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            // The controller's id is not looked at, so buttons and axes of all open controllers
            // feed one shared pad.
            input.SetPadButton(PadButtonFromSdl(e.cbutton.button),
                               e.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        case SDL_CONTROLLERAXISMOTION: {
            PadAxis axis = PadAxis::Count;
            float position = 0.0f;
            PadAxisFromSdl(e.caxis.axis, e.caxis.value, axis, position);
            input.SetPadAxis(axis, position);
            break;
        }
        // Queue lets through only the focus loss among window events, so no other kind needs
        // telling apart here.
        case SDL_WINDOWEVENT:
        case SDL_APP_WILLENTERBACKGROUND:
            // Focus lost: nothing stays held, and touches end as cancelled.
            input.ReleaseAll();
            fingers_.clear();
            break;
        default:
            break;
    }
}

// Closes the one reference held for each controller. Clearing the table makes a second call
// harmless; Input is not told that the controllers are gone.
void SdlInput::CloseControllers() {
    for (auto& [id, pad] : controllers_) SDL_GameControllerClose(pad);
    controllers_.clear();
}

PadButton SdlInput::PadButtonFromSdl(Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_A:
            return PadButton::A;
        case SDL_CONTROLLER_BUTTON_B:
            return PadButton::B;
        case SDL_CONTROLLER_BUTTON_X:
            return PadButton::X;
        case SDL_CONTROLLER_BUTTON_Y:
            return PadButton::Y;
        case SDL_CONTROLLER_BUTTON_BACK:
            return PadButton::Back;
        case SDL_CONTROLLER_BUTTON_START:
            return PadButton::Start;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            return PadButton::LeftShoulder;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            return PadButton::RightShoulder;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            return PadButton::LeftStick;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            return PadButton::RightStick;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return PadButton::DpadUp;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return PadButton::DpadDown;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return PadButton::DpadLeft;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return PadButton::DpadRight;
        default:
            return PadButton::None;
    }
}

// Both outputs are written on every path; an axis without a mapping gives Count and 0.
void SdlInput::PadAxisFromSdl(Uint8 axis, Sint16 value, PadAxis& out, float& position) {
    // Sint16 reaches one step further below zero than above: -32768 / 32767 is slightly under -1,
    // so it is clamped to keep sticks within -1 to 1.
    const float v = std::max(static_cast<float>(value) / 32767.0f, -1.0f);
    switch (axis) {
        case SDL_CONTROLLER_AXIS_LEFTX:
            out = PadAxis::LeftX, position = v;
            break;
        case SDL_CONTROLLER_AXIS_LEFTY:
            out = PadAxis::LeftY, position = -v;  // SDL counts down as positive
            break;
        case SDL_CONTROLLER_AXIS_RIGHTX:
            out = PadAxis::RightX, position = v;
            break;
        case SDL_CONTROLLER_AXIS_RIGHTY:
            out = PadAxis::RightY, position = -v;
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
            // Triggers run from 0 at rest to 1 fully pressed, so a negative reading counts as
            // rest.
            out = PadAxis::LeftTrigger, position = std::max(v, 0.0f);
            break;
        case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
            out = PadAxis::RightTrigger, position = std::max(v, 0.0f);
            break;
        default:
            out = PadAxis::Count, position = 0.0f;
            break;
    }
}

// SDL numbers the middle button before the right one, while here right is 1 and middle is 2, so
// the buttons are mapped one by one. Others give -1.
int SdlInput::ButtonFromSdl(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        case SDL_BUTTON_X2:
            return 4;
        default:
            return -1;
    }
}

// Scancodes name a key's place on the keyboard, not the letter its layout prints. The three ranges
// are mapped by offset, which needs Key to list A to Z, Alpha1 to Alpha9 and F1 to F12
// consecutively and in that order: the scancode for C is A + 2, giving Key::A + 2.
Key SdlInput::KeyFromScancode(SDL_Scancode code) {
    if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
        return static_cast<Key>(static_cast<int>(Key::A) + (code - SDL_SCANCODE_A));
    }
    if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) {
        return static_cast<Key>(static_cast<int>(Key::Alpha1) + (code - SDL_SCANCODE_1));
    }
    if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F12) {
        return static_cast<Key>(static_cast<int>(Key::F1) + (code - SDL_SCANCODE_F1));
    }
    switch (code) {
        // SDL places 0 after 9, outside the digit range above, so it needs its own case.
        case SDL_SCANCODE_0:
            return Key::Alpha0;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
        // The keypad's Enter is reported as Return, so the two cannot be told apart afterwards.
        case SDL_SCANCODE_KP_ENTER:
            return Key::Return;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_UP:
            return Key::UpArrow;
        case SDL_SCANCODE_DOWN:
            return Key::DownArrow;
        case SDL_SCANCODE_LEFT:
            return Key::LeftArrow;
        case SDL_SCANCODE_RIGHT:
            return Key::RightArrow;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftControl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightControl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        default:
            return Key::None;
    }
}

}  // namespace orv
