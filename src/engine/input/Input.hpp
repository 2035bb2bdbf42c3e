#pragma once
// The input state game code reads: held and pressed keys, mouse buttons, the pointer (pixels,
// origin bottom-left), the "Mouse X"/"Mouse Y" axes, touches with phases, and the cursor mode
// the game asks for. Fed by an InputSource (the platform, or a script).
//
// Two views of the same events. Frame code (Update) sees what happened since the last frame
// began. Fixed-step code (FixedUpdate) sees what happened since the last fixed step: a press is
// kept until a step has read it, pointer, wheel and touch motion are summed over every frame
// since that step, and a key pressed and released between two steps reads as held for one
// step. So a frame rate above the step rate loses no press and no motion, and a frame that runs
// two steps gives its events to the first (the second sees only what is held).
//
// Keys and controller buttons reach the game through the control bindings: the keys the
// game reads are the controls' default keys, held while the key or button bound to the
// control is held (see ControlBindings). A controller drives flight while no menu is open
// and menu navigation while one is (SetPadMenuMode).
#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.hpp"
#include "engine/input/ControlBindings.hpp"
#include "engine/input/Gamepad.hpp"
#include "engine/input/Key.hpp"

namespace orv {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{0.0f};       ///< pixels, origin bottom-left
    Vec2 deltaPosition{0.0f};  ///< movement since the previous frame (or fixed step)
    TouchPhase phase = TouchPhase::Began;
};

enum class CursorLockMode { None, Locked, Confined };

class Input {
public:
    static constexpr int kMouseButtons = 5;

    Input() { SetBindings(ControlBindings::Defaults()); }

    /// Held now; in a fixed step also when pressed since the previous step.
    bool GetKey(Key k) const {
        return held_.test(Index(k)) || (inStep_ && View().pressed.test(Index(k)));
    }
    bool GetKeyDown(Key k) const { return View().pressed.test(Index(k)); }
    bool GetKeyUp(Key k) const { return View().released.test(Index(k)); }
    bool anyKey() const { return held_.any() || (inStep_ && View().pressed.any()); }
    bool GetMouseButton(int b) const {
        return ValidButton(b) && (mouseHeld_[b] || (inStep_ && View().mousePressed[b]));
    }
    bool GetMouseButtonDown(int b) const { return ValidButton(b) && View().mousePressed[b]; }
    bool GetMouseButtonUp(int b) const { return ValidButton(b) && View().mouseReleased[b]; }
    Vec2 mousePosition() const { return mousePosition_; }
    /// "Mouse X", "Mouse Y" (pointer movement since the last frame, or step, scaled) and
    /// "Mouse ScrollWheel".
    float GetAxis(std::string_view name) const;
    int touchCount() const { return static_cast<int>(touches().size()); }
    const Touch& GetTouch(int i) const { return touches().at(static_cast<std::size_t>(i)); }
    const std::vector<Touch>& touches() const { return View().touches; }
    /// Text typed this frame (for focused input fields).
    const std::string& inputString() const { return inputString_; }

    /// Text entry: while a text field has the keyboard, key presses go to it (GetTypingKeyDown)
    /// instead of the game's controls, so typing does not fly the ship. Turning it on releases
    /// every held key.
    void SetTextEntry(bool on);
    bool textEntry() const { return textEntry_; }
    /// A key pressed this frame while in text entry.
    bool GetTypingKeyDown(Key k) const { return typingPresses_[Index(k)] > 0; }
    /// How many times, key repeats included (three Backspaces in one frame delete three).
    int GetTypingKeyPresses(Key k) const { return typingPresses_[Index(k)]; }

    /// The bindings from keys and controller buttons to the controls the game reads.
    const ControlBindings& bindings() const { return bindings_; }
    void SetBindings(const ControlBindings& bindings);
    /// The key pressed this frame, as on the keyboard (before bindings), or Key::None.
    Key lastKeyDown() const { return lastKeyDown_; }
    /// The controller button pressed this frame, or PadButton::None.
    PadButton lastPadButtonDown() const { return lastPadDown_; }

    /// Controllers: how many are connected, their buttons, and their axes with the dead zone
    /// applied (sticks rescaled from its edge).
    int padsConnected() const { return padsConnected_; }
    bool GetPadButton(PadButton b) const { return ValidPad(b) && padHeld_.test(PadIndex(b)); }
    /// Pressed since the frame began.
    bool GetPadButtonDown(PadButton b) const {
        return ValidPad(b) && padPressed_.test(PadIndex(b));
    }
    float GetPadAxis(PadAxis axis) const;
    /// Whether the controller drives menus (a menu is open) rather than the ship.
    bool padMenuMode() const { return padMenuMode_; }
    void SetPadMenuMode(bool menu);
    /// While a binding waits for its key or button, nothing pressed reaches the game or the
    /// menus: it is only recorded (lastKeyDown, lastPadButtonDown).
    void SetCapturing(bool on);
    bool capturing() const { return capturing_; }
    /// True once any touch has been seen on this device.
    bool touchSeen() const { return touchSeen_; }

    /// Cursor mode requested by the game; the platform applies it.
    CursorLockMode lockState = CursorLockMode::None;
    bool cursorVisible = true;

    // Feeding side (platform or script).
    /// Starts a frame: clears this frame's presses, releases, axes and text, retires ended
    /// touches and marks the others stationary until they move again. The fixed-step view
    /// keeps its events.
    void BeginFrame();
    /// Switches reads to the fixed-step view, for the duration of one fixed step.
    void BeginFixedStep() { inStep_ = true; }
    /// Ends the step: what it could read is spent, and reads return to the frame view.
    void EndFixedStep();
    bool inFixedStep() const { return inStep_; }
    void SetKey(Key k, bool down);
    void SetMouseButton(int button, bool down);
    void SetMousePosition(Vec2 pixels) { mousePosition_ = pixels; }
    /// Adds to this frame's mouse axes (already scaled to axis units).
    void AddMouseAxes(Vec2 delta) {
        frame_.mouseAxes += delta;
        step_.mouseAxes += delta;
    }
    void AddScroll(float amount) {
        frame_.scroll += amount;
        step_.scroll += amount;
    }
    void AddText(std::string_view text) { inputString_ += text; }
    /// Records a touch event; a begun finger is added, a moved one updated with its delta.
    void SetTouch(int fingerId, Vec2 position, TouchPhase phase);
    /// Releases every key, button and touch (focus lost).
    void ReleaseAll();
    void SetPadConnected(int count);
    void SetPadButton(PadButton b, bool down);
    /// A stick (-1 to 1, up and right positive) or trigger (0 to 1) position.
    void SetPadAxis(PadAxis axis, float value);
    /// Once a frame after the source has polled: the right stick turns the look axes by its
    /// travel for `seconds` of real time.
    void AdvancePad(float seconds);

private:
    static std::size_t Index(Key k) { return static_cast<std::size_t>(k); }
    static bool ValidButton(int b) { return b >= 0 && b < kMouseButtons; }
    static std::size_t PadIndex(PadButton b) { return static_cast<std::size_t>(b); }
    static bool ValidPad(PadButton b) { return b < PadButton::Count; }
    /// Sets what the game sees of key `i`, with its press and release edges.
    void SetGameKey(std::size_t i, bool down);
    /// Recomputes the game's keys from the keyboard, the controller and the bindings.
    void Refresh();
    Vec2 Stick(PadAxis x, PadAxis y) const;

    static constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
    static constexpr std::size_t kPadButtons = static_cast<std::size_t>(PadButton::Count);
    static constexpr std::size_t kPadAxes = static_cast<std::size_t>(PadAxis::Count);
    /// What happened since a view's last reset: the frame's start, or the last fixed step.
    struct EventWindow {
        std::bitset<kKeys> pressed, released;
        std::array<bool, kMouseButtons> mousePressed{}, mouseReleased{};
        Vec2 mouseAxes{0.0f};
        float scroll = 0.0f;
        std::vector<Touch> touches;
        void Reset();
        void ApplyTouch(int fingerId, Vec2 position, TouchPhase phase);
    };
    const EventWindow& View() const { return inStep_ ? step_ : frame_; }

    std::bitset<kKeys> held_;       // what the game sees
    std::bitset<kKeys> keyboard_;   // what the keyboard holds
    std::bitset<kKeys> boundKeys_;  // the game keys that some control owns
    ControlBindings bindings_ = ControlBindings::Defaults();
    Key lastKeyDown_ = Key::None;
    PadButton lastPadDown_ = PadButton::None;
    int padsConnected_ = 0;
    std::bitset<kPadButtons> padHeld_, padPressed_;
    std::array<float, kPadAxes> padAxes_{};
    bool padMenuMode_ = false;
    bool touchSeen_ = false;
    bool capturing_ = false;
    std::array<std::uint8_t, kKeys> typingPresses_{};
    bool textEntry_ = false;
    std::array<bool, kMouseButtons> mouseHeld_{};
    Vec2 mousePosition_{0.0f};
    EventWindow frame_, step_;
    bool inStep_ = false;
    std::string inputString_;
};

/// Something that writes events into an Input at the start of each frame.
class InputSource {
public:
    virtual ~InputSource() = default;
    /// Applies the events up to game time `now` (seconds since the runtime started).
    virtual void Poll(Input& input, double now) = 0;
};

}  // namespace orv
