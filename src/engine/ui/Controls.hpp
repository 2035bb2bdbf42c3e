#pragma once
// Interactive UI controls. A value set from code raises the control's listeners only when it
// actually changes; the ...WithoutNotify setters never raise them.
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/FixedString.hpp"
#include "engine/Component.hpp"
#include "engine/Event.hpp"

namespace orv {

class Button final : public Component {
public:
    bool interactable = true;
    /// Drawn as the chosen one of a row of choices (a level among several).
    bool selected = false;
    std::string label;
    Event<> onClick;

    /// What a press does: nothing unless interactable.
    void Press() {
        if (interactable && isActiveAndEnabled()) onClick.Invoke();
    }
};

class Slider final : public Component {
public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    bool wholeNumbers = false;
    bool interactable = true;
    Event<float> onValueChanged;

    float value() const { return value_; }
    void SetValue(float v) {
        v = Constrain(v);
        if (v == value_) return;
        value_ = v;
        onValueChanged.Invoke(value_);
    }
    void SetValueWithoutNotify(float v) { value_ = Constrain(v); }
    /// Position of the handle, 0 to 1.
    float normalizedValue() const {
        return maxValue > minValue ? (value_ - minValue) / (maxValue - minValue) : 0.0f;
    }

private:
    float Constrain(float v) const {
        if (std::isnan(v)) v = minValue;
        v = std::clamp(v, std::min(minValue, maxValue), std::max(minValue, maxValue));
        return wholeNumbers ? std::round(v) : v;
    }
    float value_ = 0.0f;
};

class Toggle final : public Component {
public:
    bool interactable = true;
    std::string label;
    Event<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    void SetIsOn(bool on) {
        if (on == isOn_) return;
        isOn_ = on;
        onValueChanged.Invoke(isOn_);
    }
    void SetIsOnWithoutNotify(bool on) { isOn_ = on; }

private:
    bool isOn_ = false;
};

class Dropdown final : public Component {
public:
    std::vector<std::string> options;
    bool interactable = true;
    Event<int> onValueChanged;

    int value() const { return value_; }
    /// Clamped to the options; raises listeners when the choice changes.
    void SetValue(int v) {
        v = Constrain(v);
        if (v == value_) return;
        value_ = v;
        onValueChanged.Invoke(value_);
    }
    void SetValueWithoutNotify(int v) { value_ = Constrain(v); }

private:
    int Constrain(int v) const {
        if (options.empty()) return 0;
        return std::clamp(v, 0, static_cast<int>(options.size()) - 1);
    }
    int value_ = 0;
};

enum class InputContentType { Standard, Password, EmailAddress, IntegerNumber };

class InputField final : public Component {
public:
    InputContentType contentType = InputContentType::Standard;
    std::string placeholder;
    int characterLimit = 0;  ///< characters; 0 for none
    bool interactable = true;
    Event<std::string_view> onValueChanged;
    Event<std::string_view> onEndEdit;

    const std::string& text() const { return text_; }
    void SetText(std::string_view t) {
        std::string v = Limit(t);
        if (v == text_) return;
        text_ = std::move(v);
        onValueChanged.Invoke(text_);
    }
    void SetTextWithoutNotify(std::string_view t) { text_ = Limit(t); }
    /// Asks the UI that draws the field to give it the keyboard when it is next shown.
    void RequestFocus() { focusRequested_ = true; }
    /// Takes the pending focus request (the drawing side calls it).
    bool ConsumeFocusRequest() { return std::exchange(focusRequested_, false); }
    bool focusRequested() const { return focusRequested_; }
    /// Whether the field has the keyboard, as the drawing side last reported it.
    bool isFocused() const { return focused_; }
    void SetFocused(bool focused) { focused_ = focused; }

    /// Edited by the game while focused: ActivateInputField gives it the keyboard and the
    /// frame's typed text goes in through Type and Backspace, not through the platform's own
    /// text editing. A click on it asks for focus too (focusRequested).
    bool gameEdited = false;
    void ActivateInputField() { focused_ = true; }
    void DeactivateInputField() { focused_ = false; }
    /// Appends typed text; control characters are left out.
    void Type(std::string_view typed) {
        std::string add;
        for (char c : typed) {
            if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) add += c;
        }
        if (!add.empty()) SetText(text_ + add);
    }
    /// Removes the last character (a whole UTF-8 sequence).
    void Backspace() {
        if (text_.empty()) return;
        std::size_t end = text_.size() - 1;
        while (end > 0 && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80) --end;
        SetText(std::string_view(text_).substr(0, end));
    }
    /// What is drawn: dots for a password.
    std::string displayText() const {
        if (contentType != InputContentType::Password) return text_;
        std::string dots;
        for (std::size_t i = Utf8Length(text_); i > 0; --i) dots += "\u2022";
        return dots;
    }

private:
    std::string Limit(std::string_view t) const {
        if (characterLimit <= 0) return std::string(t);
        return std::string(
            t.substr(0, Utf8PrefixBytes(t, static_cast<std::size_t>(characterLimit))));
    }
    std::string text_;
    bool focusRequested_ = false;
    bool focused_ = false;
};

}  // namespace orv
