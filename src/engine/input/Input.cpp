#include "engine/input/Input.hpp"

#include <algorithm>

namespace orv {

float Input::GetAxis(std::string_view name) const {
    if (name == "Mouse X") return mouseAxes_.x;
    if (name == "Mouse Y") return mouseAxes_.y;
    if (name == "Mouse ScrollWheel") return scroll_;
    if (name == "Horizontal")
        return (GetKey(Key::D) || GetKey(Key::RightArrow) ? 1.0f : 0.0f) -
               (GetKey(Key::A) || GetKey(Key::LeftArrow) ? 1.0f : 0.0f);
    if (name == "Vertical")
        return (GetKey(Key::W) || GetKey(Key::UpArrow) ? 1.0f : 0.0f) -
               (GetKey(Key::S) || GetKey(Key::DownArrow) ? 1.0f : 0.0f);
    return 0.0f;
}

void Input::BeginFrame() {
    pressed_.reset();
    released_.reset();
    typingPresses_.fill(0);
    mousePressed_.fill(false);
    mouseReleased_.fill(false);
    mouseAxes_ = Vec2(0.0f);
    scroll_ = 0.0f;
    inputString_.clear();
    std::erase_if(touches_, [](const Touch& t) {
        return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
    });
    for (auto& t : touches_) {
        t.phase = TouchPhase::Stationary;
        t.deltaPosition = Vec2(0.0f);
    }
}

void Input::SetKey(Key k, bool down) {
    if (k == Key::None || k == Key::Count) return;
    const auto i = Index(k);
    if (textEntry_ && down) {
        if (typingPresses_[i] < 255) ++typingPresses_[i];
        return;
    }
    if (down && !held_.test(i)) pressed_.set(i);
    if (!down && held_.test(i)) released_.set(i);
    held_.set(i, down);
}

void Input::SetTextEntry(bool on) {
    if (on && !textEntry_) {
        for (std::size_t i = 0; i < kKeys; ++i) {
            if (held_.test(i)) released_.set(i);
        }
        held_.reset();
    }
    textEntry_ = on;
}

void Input::SetMouseButton(int b, bool down) {
    if (!ValidButton(b)) return;
    if (down && !mouseHeld_[b]) mousePressed_[b] = true;
    if (!down && mouseHeld_[b]) mouseReleased_[b] = true;
    mouseHeld_[b] = down;
}

void Input::SetTouch(int fingerId, Vec2 position, TouchPhase phase) {
    auto it = std::find_if(touches_.begin(), touches_.end(),
                           [&](const Touch& t) { return t.fingerId == fingerId; });
    if (phase == TouchPhase::Began || it == touches_.end()) {
        if (it != touches_.end()) touches_.erase(it);
        if (phase == TouchPhase::Ended || phase == TouchPhase::Canceled) return;  // no such finger
        touches_.push_back({fingerId, position, Vec2(0.0f), TouchPhase::Began});
        return;
    }
    it->deltaPosition += position - it->position;
    it->position = position;
    // A touch that began this frame reports Began even if it also moved.
    if (it->phase != TouchPhase::Began || phase == TouchPhase::Ended ||
        phase == TouchPhase::Canceled) {
        it->phase = phase == TouchPhase::Stationary ? it->phase : phase;
    }
}

void Input::ReleaseAll() {
    for (std::size_t i = 0; i < kKeys; ++i) {
        if (held_.test(i)) released_.set(i);
    }
    held_.reset();
    for (int b = 0; b < kMouseButtons; ++b) SetMouseButton(b, false);
    for (auto& t : touches_) t.phase = TouchPhase::Canceled;
}

}  // namespace orv
