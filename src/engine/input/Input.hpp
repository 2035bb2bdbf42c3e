#pragma once
// The input state game code reads each frame: held and pressed keys, mouse buttons, the
// pointer (pixels, origin bottom-left), the "Mouse X"/"Mouse Y" axes, touches with phases, and
// the cursor mode the game asks for. Fed by an InputSource (the platform, or a script).
#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.hpp"
#include "engine/input/Key.hpp"

namespace orv {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vec2 position{0.0f};       ///< pixels, origin bottom-left
    Vec2 deltaPosition{0.0f};  ///< movement since the previous frame
    TouchPhase phase = TouchPhase::Began;
};

enum class CursorLockMode { None, Locked, Confined };

class Input {
public:
    static constexpr int kMouseButtons = 5;

    bool GetKey(Key k) const { return held_.test(Index(k)); }
    bool GetKeyDown(Key k) const { return pressed_.test(Index(k)); }
    bool GetKeyUp(Key k) const { return released_.test(Index(k)); }
    bool anyKey() const { return held_.any(); }
    bool GetMouseButton(int b) const { return ValidButton(b) && mouseHeld_[b]; }
    bool GetMouseButtonDown(int b) const { return ValidButton(b) && mousePressed_[b]; }
    bool GetMouseButtonUp(int b) const { return ValidButton(b) && mouseReleased_[b]; }
    Vec2 mousePosition() const { return mousePosition_; }
    /// "Mouse X", "Mouse Y" (pointer movement this frame, scaled) and "Mouse ScrollWheel".
    float GetAxis(std::string_view name) const;
    int touchCount() const { return static_cast<int>(touches_.size()); }
    const Touch& GetTouch(int i) const { return touches_.at(static_cast<std::size_t>(i)); }
    const std::vector<Touch>& touches() const { return touches_; }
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

    /// Cursor mode requested by the game; the platform applies it.
    CursorLockMode lockState = CursorLockMode::None;
    bool cursorVisible = true;

    // Feeding side (platform or script).
    /// Starts a frame: clears this frame's presses, releases, axes and text, retires ended
    /// touches and marks the others stationary until they move again.
    void BeginFrame();
    void SetKey(Key k, bool down);
    void SetMouseButton(int button, bool down);
    void SetMousePosition(Vec2 pixels) { mousePosition_ = pixels; }
    /// Adds to this frame's mouse axes (already scaled to axis units).
    void AddMouseAxes(Vec2 delta) { mouseAxes_ += delta; }
    void AddScroll(float amount) { scroll_ += amount; }
    void AddText(std::string_view text) { inputString_ += text; }
    /// Records a touch event; a begun finger is added, a moved one updated with its delta.
    void SetTouch(int fingerId, Vec2 position, TouchPhase phase);
    /// Releases every key, button and touch (focus lost).
    void ReleaseAll();

private:
    static std::size_t Index(Key k) { return static_cast<std::size_t>(k); }
    static bool ValidButton(int b) { return b >= 0 && b < kMouseButtons; }

    static constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);
    std::bitset<kKeys> held_, pressed_, released_;
    std::array<std::uint8_t, kKeys> typingPresses_{};
    bool textEntry_ = false;
    std::array<bool, kMouseButtons> mouseHeld_{}, mousePressed_{}, mouseReleased_{};
    Vec2 mousePosition_{0.0f};
    Vec2 mouseAxes_{0.0f};
    float scroll_ = 0.0f;
    std::vector<Touch> touches_;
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
