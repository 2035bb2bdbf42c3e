#include "platform/desktop/SdlInput.hpp"

#include <algorithm>

namespace orv {

SdlInput::SdlInput(Config config) : config_(config) {}

void SdlInput::SetWindowSize(int width, int height) {
    window_ = {static_cast<float>(std::max(width, 1)), static_cast<float>(std::max(height, 1))};
}

Vec2 SdlInput::ToCanvas(float x, float y) const {
    ScreenMetrics screen;
    screen.size = window_;
    screen.safeArea = safeArea_;
    return ScreenToCanvas({x, y}, screen, config_.referenceCanvas);
}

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
            queue_.push_back(e);
            break;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) queue_.push_back(e);
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
                SetWindowSize(e.window.data1, e.window.data2);
            break;
        default:
            break;
    }
}

void SdlInput::Poll(Input& input, double /*now*/) {
    for (const SDL_Event& e : queue_) Apply(input, e);
    queue_.clear();
    if (locked_) input.SetMousePosition(config_.referenceCanvas * 0.5f);
}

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
            input.AddMouseAxes({static_cast<float>(e.motion.xrel) * config_.mouseSensitivity,
                                -static_cast<float>(e.motion.yrel) * config_.mouseSensitivity});
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (!locked_)
                input.SetMousePosition(
                    ToCanvas(static_cast<float>(e.button.x), static_cast<float>(e.button.y)));
            input.SetMouseButton(ButtonFromSdl(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL: {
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
            const int id = FingerIndex(e.tfinger.fingerId, false);
            if (id >= 0)
                input.SetTouch(id, TouchToCanvas(e.tfinger.x, e.tfinger.y), TouchPhase::Moved);
            break;
        }
        case SDL_FINGERUP: {
            const int id = FingerIndex(e.tfinger.fingerId, false);
            if (id < 0) break;
            input.SetTouch(id, TouchToCanvas(e.tfinger.x, e.tfinger.y), TouchPhase::Ended);
            fingers_.erase(e.tfinger.fingerId);
            break;
        }
        case SDL_TEXTINPUT:
            input.AddText(e.text.text);
            break;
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
        case SDL_SCANCODE_0:
            return Key::Alpha0;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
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
