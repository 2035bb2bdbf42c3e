#pragma once
// Input from a timed script, for tests, bots and the headless runner. Events are applied in
// time order at the start of the first frame whose game time reaches them.
#include <string>
#include <utility>
#include <vector>

#include "engine/input/Input.hpp"

namespace orv {

class ScriptedInput final : public InputSource {
public:
    struct Event {
        enum class Kind {
            Key,
            MouseButton,
            Pointer,
            MouseAxes,
            Touch,
            Text,
            PadConnect,
            PadButton,
            PadAxis
        };
        double time = 0.0;
        Kind kind = Kind::Key;
        Key key = Key::None;
        bool down = false;
        int button = 0;
        Vec2 vec{0.0f};  ///< pointer position, axes delta or touch position
        int finger = 0;
        TouchPhase phase = TouchPhase::Began;
        std::string text;
        PadButton padButton = PadButton::None;
        PadAxis padAxis = PadAxis::LeftX;
        float value = 0.0f;  ///< axis position, or controllers connected

        Event WithKey(Key k, bool isDown) && {
            key = k;
            down = isDown;
            return std::move(*this);
        }
        Event WithVec(Vec2 v) && {
            vec = v;
            return std::move(*this);
        }
    };
    static Event Make(double t, Event::Kind kind) {
        Event e;
        e.time = t;
        e.kind = kind;
        return e;
    }

    void Add(Event e);
    void KeyDown(double t, Key k) { Add(Make(t, Event::Kind::Key).WithKey(k, true)); }
    void KeyUp(double t, Key k) { Add(Make(t, Event::Kind::Key).WithKey(k, false)); }
    /// Holds `k` from `from` until `to` (game seconds).
    void HoldKey(Key k, double from, double to) {
        KeyDown(from, k);
        KeyUp(to, k);
    }
    void Button(double t, int button, bool down) {
        Event e = Make(t, Event::Kind::MouseButton);
        e.button = button;
        e.down = down;
        Add(std::move(e));
    }
    void Pointer(double t, Vec2 pixels) { Add(Make(t, Event::Kind::Pointer).WithVec(pixels)); }
    void MouseAxes(double t, Vec2 delta) { Add(Make(t, Event::Kind::MouseAxes).WithVec(delta)); }
    void TouchAt(double t, int finger, Vec2 pixels, TouchPhase phase) {
        Event e = Make(t, Event::Kind::Touch).WithVec(pixels);
        e.finger = finger;
        e.phase = phase;
        Add(std::move(e));
    }
    void Text(double t, std::string text) {
        Event e = Make(t, Event::Kind::Text);
        e.text = std::move(text);
        Add(std::move(e));
    }

    /// A controller: how many are connected, a button, a stick or trigger position.
    void PadConnected(double t, int count) {
        Event e = Make(t, Event::Kind::PadConnect);
        e.value = static_cast<float>(count);
        Add(std::move(e));
    }
    void PadButtonAt(double t, PadButton b, bool down) {
        Event e = Make(t, Event::Kind::PadButton);
        e.padButton = b;
        e.down = down;
        Add(std::move(e));
    }
    /// Presses `b` at `t` and lets go a little later.
    void TapPad(double t, PadButton b, double hold = 0.05) {
        PadButtonAt(t, b, true);
        PadButtonAt(t + hold, b, false);
    }
    void PadAxisAt(double t, PadAxis axis, float value) {
        Event e = Make(t, Event::Kind::PadAxis);
        e.padAxis = axis;
        e.value = value;
        Add(std::move(e));
    }

    void Poll(Input& input, double now) override;
    bool Finished() const { return next_ >= events_.size(); }
    std::size_t size() const { return events_.size(); }

private:
    std::vector<Event> events_;
    std::size_t next_ = 0;
};

}  // namespace orv
