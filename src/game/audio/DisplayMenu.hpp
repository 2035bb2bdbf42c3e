#pragma once
// The settings menu's display page: the UI scale (75 % to 200 %, at first what the display's
// density suggests), the colour palette, and on a touch device the on-screen pad's layout
// (size, opacity, left-handed mirror, and presets of them). Kept in the profile; every
// screen's menu loads it into the runtime's display preferences as it starts.
#include <string_view>

#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "engine/ui/DisplayPreferences.hpp"

namespace orv {

class Dropdown;
class GameObject;
class ProfileStore;
class Slider;
class Toggle;

class DisplayMenu final : public Component {
public:
    struct PadPreset {
        std::string_view name;
        PadLayout layout;
    };
    /// The presets the pad layout offers, the first being the standard layout.
    static const PadPreset* PadPresets(int& count);

    Handle<GameObject> panel;
    /// The page this one replaces while open (the menu's main page), shown again on Close.
    Handle<GameObject> parentPage;
    Handle<Slider> uiScaleSlider;      ///< percent
    Handle<Dropdown> paletteDropdown;  ///< in ColourVision order
    /// The pad rows, shown on touch devices only.
    Handle<GameObject> padRows;
    Handle<Slider> padSizeSlider, padOpacitySlider;  ///< percent
    Handle<Toggle> leftHandedToggle;
    Handle<Dropdown> padPresetDropdown;

    /// Loads the display preferences from the profile into the runtime.
    void Awake() override;
    void Open();
    void Close();
    bool isOpen() const;
    void OnUiScaleChanged(float percent);
    void OnPaletteChanged(int palette);
    void OnPadSizeChanged(float percent);
    void OnPadOpacityChanged(float percent);
    void OnLeftHandedChanged(bool on);
    void OnPadPresetChanged(int preset);
    /// Shows the preferences on the page.
    void Refresh();

    /// The preferences stored in `profile` over `defaults` (what is missing or out of range
    /// keeps the default).
    static DisplayPreferences Load(const ProfileStore& profile, DisplayPreferences defaults);
    static void Save(ProfileStore& profile, const DisplayPreferences& prefs);

private:
    void Store();
};

}  // namespace orv
