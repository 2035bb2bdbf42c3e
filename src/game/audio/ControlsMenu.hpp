#pragma once
// The settings menu's controls page: which key and which controller button drive each flight
// control, with conflicts shown, the defaults restorable, the stick dead zone and the
// controller's look speed. Kept in the profile, so a choice holds on every screen and after
// a restart; every screen's menu loads it into the input as it starts.
#include <array>
#include <cstdint>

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
    /// The page this one replaces while open (the menu's main page), shown again on Close.
    Handle<GameObject> parentPage;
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
    /// True in the frame in which Escape or Start ended a capture, so that the same press
    /// does not also leave the page.
    bool captureCancelledThisFrame() const;
    bool isOpen() const;

private:
    void Apply(const ControlBindings& bindings);
    void StopCapture();
    int captureAction_ = -1;
    std::uint64_t cancelledAtFrame_ = ~std::uint64_t{0};
    bool captureKey_ = true;
};

}  // namespace orv
