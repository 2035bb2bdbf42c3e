/*
 * Moves the display preferences between the profile, the runtime and the page's controls. Awake
 * loads the stored values over the runtime's current ones; after that the runtime's copy is the
 * one that counts. A change handler limits its value, writes it there and calls Store, which saves
 * the whole set and flushes. Refresh goes the other way, from the runtime to the controls, and
 * does so without notifying, so showing a value does not store it again.
 */
#include "game/audio/DisplayMenu.hpp"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/ui/Controls.hpp"

namespace orv {

namespace {
constexpr std::string_view kUiScaleKey = "UiScale";
constexpr std::string_view kPaletteKey = "ColourPalette";
constexpr std::string_view kPadSizeKey = "PadSize";
constexpr std::string_view kPadOpacityKey = "PadOpacity";
constexpr std::string_view kLeftHandedKey = "PadLeftHanded";

// The index in this table is the number OnPadPresetChanged receives and Refresh selects, so the
// preset dropdown has to list its options in the same order.
const DisplayMenu::PadPreset kPresets[] = {
    {"Standard", {1.0f, 1.0f, false}}, {"Compact", {0.75f, 0.8f, false}},
    {"Large", {1.3f, 1.0f, false}},    {"Left-handed", {1.0f, 1.0f, true}},
    {"Faint", {1.0f, 0.4f, false}},
};

float Clamped(float v, float lo, float hi, float fallback) {
    // std::clamp would let a NaN through, hence the finite test: with limits 0.5 to 1.5, a 2.0
    // becomes 1.5, while NaN or infinity becomes the fallback.
    return std::isfinite(v) ? std::clamp(v, lo, hi) : fallback;
}
}  // namespace

const DisplayMenu::PadPreset* DisplayMenu::PadPresets(int& count) {
    count = static_cast<int>(std::size(kPresets));
    return kPresets;
}

DisplayPreferences DisplayMenu::Load(const ProfileStore& profile, DisplayPreferences prefs) {
    // The presence of the key is itself the record that the player chose a scale; Save writes it
    // only when this flag is set.
    prefs.uiScaleChosen = profile.HasKey(kUiScaleKey);
    // The scale is stored in percent, so 125 loads as 1.25; without a stored value the display's
    // default applies. The pad values below are stored as plain fractions.
    prefs.uiScale = DisplayPreferences::ClampUiScale(
        profile.HasKey(kUiScaleKey) ? profile.GetFloat(kUiScaleKey, 100.0f) / 100.0f
                                    : prefs.defaultUiScale);
    const float palette = profile.GetFloat(kPaletteKey, 0.0f);
    // The range is tested on the float, before the cast. NaN fails both comparisons and so ends as
    // Standard too.
    prefs.palette = palette >= 0.0f && palette < static_cast<float>(ColourVision::Count)
                        ? static_cast<ColourVision>(static_cast<int>(palette))
                        : ColourVision::Standard;
    prefs.pad.size = Clamped(profile.GetFloat(kPadSizeKey, 1.0f), 0.5f, 1.5f, 1.0f);
    prefs.pad.opacity = Clamped(profile.GetFloat(kPadOpacityKey, 1.0f), 0.2f, 1.0f, 1.0f);
    prefs.pad.leftHanded = profile.GetFloat(kLeftHandedKey, 0.0f) == 1.0f;
    return prefs;
}

void DisplayMenu::Save(ProfileStore& profile, const DisplayPreferences& prefs) {
    // Until the player picks a scale it keeps following the display.
    if (prefs.uiScaleChosen) profile.SetFloat(kUiScaleKey, std::round(prefs.uiScale * 100.0f));
    profile.SetFloat(kPaletteKey, static_cast<float>(prefs.palette));
    profile.SetFloat(kPadSizeKey, prefs.pad.size);
    profile.SetFloat(kPadOpacityKey, prefs.pad.opacity);
    profile.SetFloat(kLeftHandedKey, prefs.pad.leftHanded ? 1.0f : 0.0f);
}

void DisplayMenu::Awake() {
    DisplayPreferences& prefs = runtime().display();
    // The current preferences go in as the base, so fields that the profile does not hold, such as
    // defaultUiScale, survive the assignment.
    prefs = Load(runtime().profile(), prefs);
}

void DisplayMenu::Open() {
    Refresh();
    if (parentPage) parentPage->SetActive(false);
    if (panel) panel->SetActive(true);
}

void DisplayMenu::Close() {
    // Taken before hiding the panel, since isOpen reads the panel's state; a page that was already
    // closed leaves its parent as it is.
    const bool wasOpen = isOpen();
    if (panel) panel->SetActive(false);
    if (wasOpen && parentPage) parentPage->SetActive(true);
}

bool DisplayMenu::isOpen() const {
    return panel && panel->activeSelf();
}

void DisplayMenu::Store() {
    Save(runtime().profile(), runtime().display());
    runtime().profile().Flush();
}

void DisplayMenu::OnUiScaleChanged(float percent) {
    runtime().display().uiScale = DisplayPreferences::ClampUiScale(percent / 100.0f);
    // From here on the scale counts as the player's own, and Save begins to write it.
    runtime().display().uiScaleChosen = true;
    Store();
}

void DisplayMenu::OnPaletteChanged(int palette) {
    if (palette < 0 || palette >= static_cast<int>(ColourVision::Count)) return;
    runtime().display().palette = static_cast<ColourVision>(palette);
    Store();
}

void DisplayMenu::OnPadSizeChanged(float percent) {
    // The slider works in percent: 75 gives 0.75, and 160 is limited to 1.5.
    runtime().display().pad.size = Clamped(percent / 100.0f, 0.5f, 1.5f, 1.0f);
    Store();
}

void DisplayMenu::OnPadOpacityChanged(float percent) {
    runtime().display().pad.opacity = Clamped(percent / 100.0f, 0.2f, 1.0f, 1.0f);
    Store();
}

void DisplayMenu::OnLeftHandedChanged(bool on) {
    runtime().display().pad.leftHanded = on;
    Store();
}

void DisplayMenu::OnPadPresetChanged(int preset) {
    if (preset < 0 || preset >= static_cast<int>(std::size(kPresets))) return;
    // Replaces size, opacity and mirroring together, so Refresh must follow to bring their sliders
    // and toggle into line.
    runtime().display().pad = kPresets[preset].layout;
    Store();
    Refresh();
}

void DisplayMenu::Refresh() {
    const DisplayPreferences& prefs = runtime().display();
    if (uiScaleSlider) uiScaleSlider->SetValueWithoutNotify(std::round(prefs.uiScale * 100.0f));
    if (paletteDropdown) paletteDropdown->SetValueWithoutNotify(static_cast<int>(prefs.palette));
    if (padSizeSlider) padSizeSlider->SetValueWithoutNotify(std::round(prefs.pad.size * 100.0f));
    if (padOpacitySlider)
        padOpacitySlider->SetValueWithoutNotify(std::round(prefs.pad.opacity * 100.0f));
    if (leftHandedToggle) leftHandedToggle->SetIsOnWithoutNotify(prefs.pad.leftHanded);
    if (padPresetDropdown) {
        // A layout that equals no preset keeps match at -1, and the dropdown goes on showing its
        // previous entry.
        int match = -1;
        for (int i = 0; i < static_cast<int>(std::size(kPresets)); ++i)
            if (kPresets[i].layout == prefs.pad) match = i;
        if (match >= 0) padPresetDropdown->SetValueWithoutNotify(match);
    }
    if (padRows) {
        // Evaluated at each Refresh, so on other platforms the rows can appear once a touch has
        // been seen and the page is opened again.
        const bool touch = Runtime::PlatformName() == "Android" || runtime().input().touchSeen();
        padRows->SetActive(touch);
    }
}

}  // namespace orv
