/*
 * Rebinds flight controls to keys and pad buttons, keeping the input and the profile in step. A
 * Begin call arms one action, and Update then polls the input until a press arrives. That press,
 * the sliders and the defaults all end in Apply, which sets, saves, flushes and redraws. The live
 * bindings are the working copy: an edit copies them, changes the copy and hands it back whole.
 * The input's capturing flag rises with captureAction_ and falls in StopCapture, so any new way
 * out of a capture has to go through there.
 */
#include "game/audio/ControlsMenu.hpp"

#include <algorithm>
#include <string>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"

namespace orv {

void ControlsMenu::Awake() {
    runtime().input().SetBindings(ControlBindings::Load(runtime().profile()));
}

void ControlsMenu::Open() {
    StopCapture();
    Refresh();
    if (parentPage) parentPage->SetActive(false);
    if (panel) panel->SetActive(true);
}

void ControlsMenu::Close() {
    StopCapture();
    // Read before the panel is hidden. SettingsMenu also closes pages that are not open, and those
    // must not bring their parent page back.
    const bool wasOpen = isOpen();
    if (panel) panel->SetActive(false);
    if (wasOpen && parentPage) parentPage->SetActive(true);
}

bool ControlsMenu::isOpen() const {
    return panel && panel->activeSelf();
}

bool ControlsMenu::captureCancelledThisFrame() const {
    // The field starts at the largest 64-bit value, so no real frame matches before a first
    // cancel.
    return cancelledAtFrame_ == runtime().time().frameCount;
}

void ControlsMenu::BeginKeyCapture(ControlAction action) {
    captureAction_ = static_cast<int>(action);
    captureKey_ = true;
    runtime().input().SetCapturing(true);
    Refresh();
}

void ControlsMenu::BeginPadCapture(ControlAction action) {
    captureAction_ = static_cast<int>(action);
    captureKey_ = false;
    runtime().input().SetCapturing(true);
    Refresh();
}

void ControlsMenu::Update(float) {
    if (captureAction_ < 0) return;
    // activeInHierarchy also notices a hidden ancestor; without this test the next press would
    // rebind a control on a page no longer shown.
    if (panel && !panel->activeInHierarchy()) {
        StopCapture();
        return;
    }
    const Input& input = runtime().input();
    ControlBindings b = input.bindings();
    const auto action = static_cast<ControlAction>(captureAction_);
    if (captureKey_) {
        const Key k = input.lastKeyDown();
        // Nothing was pressed this frame, so the capture stays armed.
        if (k == Key::None) return;
        if (k != Key::Escape)
            b.SetKey(action, k);
        else
            cancelledAtFrame_ = runtime().time().frameCount;
    } else {
        const PadButton p = input.lastPadButtonDown();
        if (p == PadButton::None) return;
        if (p != PadButton::Start)
            b.SetPad(action, p);
        else
            cancelledAtFrame_ = runtime().time().frameCount;
    }
    // Stops before Apply because Apply redraws from captureAction_; the other order would leave
    // the "Press a key..." prompt standing. After a cancel the copy is unchanged, and Apply just
    // restores the old label.
    StopCapture();
    Apply(b);
}

void ControlsMenu::RestoreDefaults() {
    ControlBindings b = ControlBindings::Defaults();
    StopCapture();
    Apply(b);
    if (deadZoneSlider) deadZoneSlider->SetValueWithoutNotify(b.deadZone);
    if (lookSpeedSlider) lookSpeedSlider->SetValueWithoutNotify(b.padLookSpeed);
}

void ControlsMenu::OnDeadZoneChanged(float value) {
    ControlBindings b = runtime().input().bindings();
    b.deadZone = std::clamp(value, 0.0f, 0.9f);
    Apply(b);
}

void ControlsMenu::OnLookSpeedChanged(float value) {
    ControlBindings b = runtime().input().bindings();
    b.padLookSpeed = std::clamp(value, 0.0f, 400.0f);
    Apply(b);
}

void ControlsMenu::StopCapture() {
    // An idle page leaves the capturing flag alone, so this may be called at any time.
    if (captureAction_ >= 0) runtime().input().SetCapturing(false);
    captureAction_ = -1;
}

void ControlsMenu::OnDestroy() {
    StopCapture();
}

void ControlsMenu::Apply(const ControlBindings& bindings) {
    runtime().input().SetBindings(bindings);
    bindings.Save(runtime().profile());
    runtime().profile().Flush();
    Refresh();
}

void ControlsMenu::Refresh() {
    const ControlBindings& b = runtime().input().bindings();
    for (std::size_t i = 0; i < kControlActions; ++i) {
        const auto action = static_cast<ControlAction>(i);
        const bool waiting = captureAction_ == static_cast<int>(i);
        if (Button* k = keyButtons[i].Get()) {
            k->label = waiting && captureKey_       ? "Press a key..."
                       : b.key(action) == Key::None ? "-"
                                                    : std::string(KeyName(b.key(action)));
        }
        if (Button* p = padButtons[i].Get()) {
            p->label = waiting && !captureKey_ ? "Press a button..."
                       : b.pad(action) == PadButton::None
                           ? "-"
                           : std::string(PadButtonName(b.pad(action)));
        }
        // Two conflicts A and B give "! Also A, B" in red; with none the line is empty, which
        // clears an earlier warning.
        if (Text* t = conflictTexts[i].Get()) {
            std::string line;
            for (ControlAction other : b.ConflictsOf(action)) {
                line += line.empty() ? "<color=red>! Also " : ", ";
                line += ControlBindings::ActionLabel(other);
            }
            if (!line.empty()) line += "</color>";
            t->text = line;
        }
    }
    // Set without notifying, so that a redraw does not come back as a slider change and run Apply
    // again.
    if (deadZoneSlider) deadZoneSlider->SetValueWithoutNotify(b.deadZone);
    if (lookSpeedSlider) lookSpeedSlider->SetValueWithoutNotify(b.padLookSpeed);
}

}  // namespace orv
