#pragma once
// The settings menu's controls page: which key and which controller button drive each flight
// control, with conflicts shown, the defaults restorable, the stick dead zone and the
// controller's look speed. Kept in the profile, so a choice holds on every screen and after
// a restart; every screen's menu loads it into the input as it starts.
#include <array>

#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "engine/input/ControlBindings.hpp"

namespace orv {

class Button;
class GameObject;
class Slider;
class Text;

class ControlsMenu final : public Component {
public:
    Handle<GameObject> panel;
    std::array<Handle<Button>, kControlActions> keyButtons, padButtons;
    std::array<Handle<Text>, kControlActions> conflictTexts;
    Handle<Slider> deadZoneSlider, lookSpeedSlider;

    /// Loads the bindings from the profile into the input.
    void Awake() override;
    /// While a binding waits for its key or button, the next one pressed takes it (Escape or
    /// Start leaves it as it was).
    void Update(float dt) override;
    void OnDestroy() override;

    void Open();
    void Close();
    void BeginKeyCapture(ControlAction action);
    void BeginPadCapture(ControlAction action);
    void RestoreDefaults();
    void OnDeadZoneChanged(float value);
    void OnLookSpeedChanged(float value);
    /// Shows the bindings and their conflicts on the page.
    void Refresh();
    bool capturing() const { return captureAction_ >= 0; }

private:
    void Apply(const ControlBindings& bindings);
    void StopCapture();
    int captureAction_ = -1;
    bool captureKey_ = true;
};

}  // namespace orv
