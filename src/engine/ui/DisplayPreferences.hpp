#pragma once
// How this device's player wants the UI shown: its scale, the colour palette for colour
// vision, and the on-screen pad's layout. Kept on the Runtime; the settings menu loads and
// saves them in the profile, and the UI drawing and the pad read them.
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace orv {

/// The HUD's palette: the standard colours, or colours told apart with each kind of colour
/// blindness (warnings and hits then also carry a mark, not only a colour).
enum class ColourVision : std::uint8_t { Standard, Deuteranopia, Protanopia, Tritanopia, Count };

/// The on-screen pad: its size (0.5 to 1.5 of the standard), how opaque it is drawn (0.2 to
/// 1) and whether its sides swap for a left-handed grip.
struct PadLayout {
    float size = 1.0f;
    float opacity = 1.0f;
    bool leftHanded = false;
    bool operator==(const PadLayout&) const = default;
};

struct DisplayPreferences {
    static constexpr float kMinUiScale = 0.75f;
    static constexpr float kMaxUiScale = 2.0f;

    /// Multiplies every screen's and the HUD's controls and text.
    float uiScale = 1.0f;
    /// What the display's density suggests (the platform sets it); the scale until the player
    /// chooses one.
    float defaultUiScale = 1.0f;
    /// Whether the player has chosen the scale (else it follows defaultUiScale).
    bool uiScaleChosen = false;
    ColourVision palette = ColourVision::Standard;
    PadLayout pad;

    /// A scale in range, in steps of 5 %; anything unreadable is 100 %.
    static float ClampUiScale(float scale) {
        if (!std::isfinite(scale)) return 1.0f;
        return std::round(std::clamp(scale, kMinUiScale, kMaxUiScale) * 20.0f) / 20.0f;
    }
};

}  // namespace orv
