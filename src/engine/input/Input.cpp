#include "engine/input/Input.hpp"

#include <algorithm>

namespace orv {

float Input::GetAxis(std::string_view name) const {
    if (name == "Mouse X") return View().mouseAxes.x;
    if (name == "Mouse Y") return View().mouseAxes.y;
    if (name == "Mouse ScrollWheel") return View().scroll;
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
    if (phase == TouchPhase::Began || it == touches.end()) {
        if (it != touches.end()) touches.erase(it);
        if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) return;  // no such finger
        touches.push_back({fingerId, position, Vec2(0.0f), TouchPhase::Began});
        return;
    }
    it->deltaPosition += position - it->position;
    it->position = position;
    // A touch that began in this window reports Began even if it also moved.
    if (it->phase != TouchPhase::Began || phase == TouchPhase::Ended ||
        phase == TouchPhase::Canceled) {
        it->phase = phase == TouchPhase::Stationary ? it->phase : phase;
    }
}

void Input::BeginFrame() {
    frame_.Reset();
    typingPresses_.fill(0);
    inputString_.clear();
}

void Input::EndFixedStep() {
    step_.Reset();
    inStep_ = false;
}

void Input::SetKey(Key k, bool down) {
    if (k == Key::None || k == Key::Count) return;
    const auto i = Index(k);
    if (textEntry_ && down) {
        if (typingPresses_[i] < 255) ++typingPresses_[i];
        return;
    }
    for (EventWindow* w : {&frame_, &step_}) {
        if (down && !held_.test(i)) w->pressed.set(i);
        if (!down && held_.test(i)) w->released.set(i);
    }
    held_.set(i, down);
}

void Input::SetTextEntry(bool on) {
    if (on && !textEntry_) {
        for (EventWindow* w : {&frame_, &step_}) {
            for (std::size_t i = 0; i < kKeys; ++i) {
                if (held_.test(i)) w->released.set(i);
            }
        }
        held_.reset();
    }
    textEntry_ = on;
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
    frame_.ApplyTouch(fingerId, position, phase);
    step_.ApplyTouch(fingerId, position, phase);
}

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
    mouseHeld_.fill(false);
}

}  // namespace orv
