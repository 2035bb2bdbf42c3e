/*
 * Merges keyboard, pad, mouse and touch into the keys, axes and touches the game reads. Key and
 * pad setters store the raw device state, then Refresh works out which game keys should be down
 * and hands each difference to SetGameKey. Presses, releases and touch changes are written to two
 * windows, frame_ and step_, which BeginFrame and EndFixedStep clear separately, so each keeps an
 * event until its own reset. The held state is shared by both.
 */
#include "engine/input/Input.hpp"

#include <algorithm>
#include <cmath>

namespace orv {

float Input::GetAxis(std::string_view name) const {
    if (name == "Mouse X") return View().mouseAxes.x;
    if (name == "Mouse Y") return View().mouseAxes.y;
    if (name == "Mouse ScrollWheel") return View().scroll;
    // Two keys for the same direction still give 1, and opposite directions cancel to 0.
    if (name == "Horizontal")
        return (GetKey(Key::D) || GetKey(Key::RightArrow) ? 1.0f : 0.0f) -
               (GetKey(Key::A) || GetKey(Key::LeftArrow) ? 1.0f : 0.0f);
    if (name == "Vertical")
        return (GetKey(Key::W) || GetKey(Key::UpArrow) ? 1.0f : 0.0f) -
               (GetKey(Key::S) || GetKey(Key::DownArrow) ? 1.0f : 0.0f);
    return 0.0f;
}

void Input::EventWindow::Reset() {
    pressed.reset();
    released.reset();
    mousePressed.fill(false);
    mouseReleased.fill(false);
    mouseAxes = Vec2(0.0f);
    scroll = 0.0f;
    // A finished touch stays readable until the reset after it ended; the remaining ones count as
    // still until their next event.
    std::erase_if(touches, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vec2(0.0f);
    }
}

void Input::EventWindow::ApplyTouch(int fingerId, Vec2 position, TouchPhase phase) {
    auto it = std::find_if(touches.begin(), touches.end(),
                           [&](const Touch& t) { return t.fingerId == fingerId; });
    // Began for a known finger replaces its old touch, and a move from an unknown finger is
    // entered as Began.
    if (phase == TouchPhase::Began || it == touches.end()) {
        if (it != touches.end()) touches.erase(it);
        if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) return;  // no such finger
        touches.push_back({fingerId, position, Vec2(0.0f), TouchPhase::Began});
        return;
    }
    // Movement adds up over the window: going from x 10 to 14 and then to 20 reports 10.
    it->deltaPosition += position - it->position;
    it->position = position;
    // A touch that began in this window reports Began even if it also moved.
    if (it->phase != TouchPhase::Began || phase == TouchPhase::Ended ||
        phase == TouchPhase::Canceled) {
        // A Stationary event keeps the phase, so it does not hide a move made earlier in the
        // window.
        it->phase = phase == TouchPhase::Stationary ? it->phase : phase;
    }
}

void Input::BeginFrame() {
    frame_.Reset();
    typingPresses_.fill(0);
    inputString_.clear();
    padPressed_.reset();
    lastKeyDown_ = Key::None;
    lastPadDown_ = PadButton::None;
}

void Input::EndFixedStep() {
    step_.Reset();
    inStep_ = false;
}

void Input::SetKey(Key k, bool down) {
    if (k == Key::None || k == Key::Count) return;
    const auto i = Index(k);
    // Presses made while typing are only counted, up to 255, and do not reach keyboard_.
    if (textEntry_ && down) {
        if (typingPresses_[i] < 255) ++typingPresses_[i];
        return;
    }
    // The test ignores key repeat. This is recorded even while capturing, when Refresh hides the
    // key from the game.
    if (down && !keyboard_.test(i)) lastKeyDown_ = k;
    keyboard_.set(i, down);
    Refresh();
}

void Input::SetGameKey(std::size_t i, bool down) {
    // Edges are judged against held_ before it changes, so a repeated state sets nothing. A key
    // that goes down and up within one window has both bits set.
    for (EventWindow* w : {&frame_, &step_}) {
        if (down && !held_.test(i)) w->pressed.set(i);
        if (!down && held_.test(i)) w->released.set(i);
    }
    held_.set(i, down);
}

void Input::Refresh() {
    std::bitset<kKeys> want;
    // boundKeys_ holds the controls' default keys, not the chosen ones. With Forward bound to
    // UpArrow, UpArrow presses W for the game and still counts as itself, while the real W presses
    // nothing unless a control is bound to it.
    if (!textEntry_) want = keyboard_ & ~boundKeys_;  // keys no control owns pass straight on
    // The floor keeps slight stick drift from pressing keys when the dead zone is set to 0.
    const float threshold = std::max(bindings_.deadZone, 0.05f);
    const float lx = padAxes_[static_cast<std::size_t>(PadAxis::LeftX)];
    const float ly = padAxes_[static_cast<std::size_t>(PadAxis::LeftY)];
    for (std::size_t a = 0; a < kControlActions; ++a) {
        const auto action = static_cast<ControlAction>(a);
        const Key key = bindings_.keys[a];
        bool on =
            !textEntry_ && key != Key::None && key != Key::Count && keyboard_.test(Index(key));
        if (!padMenuMode_) {
            const PadButton pad = bindings_.pads[a];
            on = on || (ValidPad(pad) && padHeld_.test(PadIndex(pad)));
            // The flight model thrusts along whole axes, so the stick's travel past the dead
            // zone reads as the direction's key.
            switch (action) {
                case ControlAction::Forward:
                    on = on || ly > threshold;
                    break;
                case ControlAction::Back:
                    on = on || ly < -threshold;
                    break;
                case ControlAction::Right:
                    on = on || lx > threshold;
                    break;
                case ControlAction::Left:
                    on = on || lx < -threshold;
                    break;
                case ControlAction::Fire:
                    // Triggers press past half travel, whatever the dead zone.
                    on = on || padAxes_[static_cast<std::size_t>(PadAxis::RightTrigger)] > 0.5f;
                    break;
                case ControlAction::Special:
                    on = on || padAxes_[static_cast<std::size_t>(PadAxis::LeftTrigger)] > 0.5f;
                    break;
                default:
                    break;
            }
        }
        if (on) want.set(Index(ControlBindings::GameKey(action)));
    }
    // Start opens and closes the menu; in a menu B goes back as Escape does.
    if (padHeld_.test(PadIndex(PadButton::Start)) ||
        (padMenuMode_ && padHeld_.test(PadIndex(PadButton::B))))
        want.set(Index(Key::Escape));
    // Capturing drops the menu's Escape too. The raw state is kept, so whatever is still held
    // presses again once capturing ends.
    if (capturing_) want.reset();
    // Only changes of the merged state count, so a control held by both key and pad is released
    // when the last of them lets go.
    for (std::size_t i = 0; i < kKeys; ++i) {
        if (want.test(i) != held_.test(i)) SetGameKey(i, want.test(i));
    }
}

void Input::SetCapturing(bool on) {
    if (on == capturing_) return;
    capturing_ = on;
    Refresh();
}

void Input::SetBindings(const ControlBindings& bindings) {
    bindings_ = bindings;
    boundKeys_.reset();
    for (std::size_t a = 0; a < kControlActions; ++a)
        boundKeys_.set(Index(ControlBindings::GameKey(static_cast<ControlAction>(a))));
    Refresh();
}

// Only the keyboard is shut out; pad controls keep working during text entry. As keyboard_ is
// emptied, a key held throughout counts as up afterwards until its next down event.
void Input::SetTextEntry(bool on) {
    textEntry_ = on;
    if (on) keyboard_.reset();  // held keys are released; typing does not press them
    Refresh();
}

// Rescales the stick's length and keeps its direction, so output rises from 0 at the dead zone's
// edge instead of jumping. With a dead zone of 0.25, (0.625, 0) gives (0.625 - 0.25) / 0.75 = 0.5,
// and a corner at (1, 1) is cut to length 1, about 0.71 on each axis.
Vec2 Input::Stick(PadAxis x, PadAxis y) const {
    const Vec2 v{padAxes_[static_cast<std::size_t>(x)], padAxes_[static_cast<std::size_t>(y)]};
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    const float dz = bindings_.deadZone;
    // The second test matters for a negative dead zone, where a centred stick would otherwise
    // divide by zero.
    if (length <= dz || length <= 0.0f) return Vec2(0.0f);
    return v * (std::min((length - dz) / (1.0f - dz), 1.0f) / length);
}

float Input::GetPadAxis(PadAxis axis) const {
    switch (axis) {
        case PadAxis::LeftX:
            return Stick(PadAxis::LeftX, PadAxis::LeftY).x;
        case PadAxis::LeftY:
            return Stick(PadAxis::LeftX, PadAxis::LeftY).y;
        case PadAxis::RightX:
            return Stick(PadAxis::RightX, PadAxis::RightY).x;
        case PadAxis::RightY:
            return Stick(PadAxis::RightX, PadAxis::RightY).y;
        case PadAxis::LeftTrigger:
        case PadAxis::RightTrigger:
            return padAxes_[static_cast<std::size_t>(axis)];
        default:
            return 0.0f;
    }
}

void Input::SetPadMenuMode(bool menu) {
    if (menu == padMenuMode_) return;
    padMenuMode_ = menu;
    Refresh();
}

void Input::SetPadConnected(int count) {
    padsConnected_ = std::max(count, 0);
    // Without this, a button held as the last pad goes away would stay down. Losing one of several
    // pads changes only the count.
    if (padsConnected_ == 0) {
        padHeld_.reset();
        padAxes_.fill(0.0f);
        Refresh();
    }
}

void Input::SetPadButton(PadButton b, bool down) {
    if (!ValidPad(b)) return;
    const auto i = PadIndex(b);
    if (down && !padHeld_.test(i)) {
        padPressed_.set(i);
        lastPadDown_ = b;
    }
    padHeld_.set(i, down);
    Refresh();
}

void Input::SetPadAxis(PadAxis axis, float value) {
    if (axis >= PadAxis::Count) return;
    // NaN would pass through clamp and stay in the axis, so it reads as centred.
    if (!std::isfinite(value)) value = 0.0f;
    const bool trigger = axis == PadAxis::LeftTrigger || axis == PadAxis::RightTrigger;
    padAxes_[static_cast<std::size_t>(axis)] = std::clamp(value, trigger ? 0.0f : -1.0f, 1.0f);
    Refresh();
}

void Input::AdvancePad(float seconds) {
    // Written as a negation so that NaN is turned away along with zero and negative times.
    if (padMenuMode_ || !(seconds > 0.0f)) return;
    const Vec2 look = Stick(PadAxis::RightX, PadAxis::RightY);
    // Deflection is a speed, so it is scaled by time: full travel at 40 units per second for 0.02
    // s adds 0.8.
    if (look.x != 0.0f || look.y != 0.0f) AddMouseAxes(look * (bindings_.padLookSpeed * seconds));
}

void Input::SetMouseButton(int b, bool down) {
    if (!ValidButton(b)) return;
    for (EventWindow* w : {&frame_, &step_}) {
        if (down && !mouseHeld_[b]) w->mousePressed[b] = true;
        if (!down && mouseHeld_[b]) w->mouseReleased[b] = true;
    }
    mouseHeld_[b] = down;
}

void Input::SetTouch(int fingerId, Vec2 position, TouchPhase phase) {
    touchSeen_ = true;
    // Each window keeps its own phase and movement, so one can still report Began after the other
    // has moved on.
    frame_.ApplyTouch(fingerId, position, phase);
    step_.ApplyTouch(fingerId, position, phase);
}

// Releases are recorded first because the loops read the held state cleared below. The raw
// keyboard and pad state goes too, or the next Refresh would press the same keys again. Touches
// are only marked Canceled here and leave at each window's next Reset.
void Input::ReleaseAll() {
    for (EventWindow* w : {&frame_, &step_}) {
        for (std::size_t i = 0; i < kKeys; ++i) {
            if (held_.test(i)) w->released.set(i);
        }
        for (int b = 0; b < kMouseButtons; ++b) {
            if (mouseHeld_[b]) w->mouseReleased[b] = true;
        }
        for (auto& t : w->touches) t.phase = TouchPhase::Canceled;
    }
    held_.reset();
    keyboard_.reset();
    padHeld_.reset();
    padAxes_.fill(0.0f);
    mouseHeld_.fill(false);
}

}  // namespace orv
