/*
 * Remaps colours for the colour-blind palettes: a colour is first sorted by hue into a meaning,
 * then replaced by the palette's colour for that meaning. Colours without a meaning, and all
 * colours under the standard palette, pass through unchanged.
 */
#include "engine/ui/ColourPalette.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace orv {

namespace {
struct Palette {
    Vec3 warning, ready, info;
};
// Okabe and Ito's colours, chosen per kind of colour blindness so that the three meanings
// stay apart and none of them looks like the golden coin colour.
constexpr std::array<Palette, 3> kPalettes{{
    {{0.84f, 0.37f, 0.0f}, {0.34f, 0.71f, 0.91f}, {0.0f, 0.45f, 0.70f}},    // deuteranopia
    {{0.90f, 0.62f, 0.0f}, {0.34f, 0.71f, 0.91f}, {0.0f, 0.45f, 0.70f}},    // protanopia
    {{0.90f, 0.17f, 0.31f}, {0.35f, 0.85f, 0.85f}, {0.80f, 0.47f, 0.65f}},  // tritanopia
}};
}  // namespace

ColourMeaning MeaningOf(Vec4 c) {
    const float mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    const float chroma = mx - mn;
    // Drops dim and greyish colours: (0.8, 0.7, 0.6) has 0.2 / 0.8 = 0.25 and is Other. What
    // passes has a chroma above zero, so the divisions below are sound.
    if (mx < 0.2f || chroma / std::max(mx, 1e-6f) < 0.35f) return ColourMeaning::Other;
    float hue;
    // Hue in degrees. Adding 6 before fmod wraps negative differences: (1, 0, 0.2) gives 5.8 * 60
    // = 348, a Warning, instead of -12.
    if (mx == c.r)
        hue = 60.0f * std::fmod((c.g - c.b) / chroma + 6.0f, 6.0f);
    else if (mx == c.g)
        hue = 60.0f * ((c.b - c.r) / chroma + 2.0f);
    else
        hue = 60.0f * ((c.r - c.g) / chroma + 4.0f);
    // Hues in the gaps between these bands fall through to Other, as gold does: (1, 0.8, 0.2) has
    // hue 45.
    if (hue < 25.0f || hue > 335.0f) return ColourMeaning::Warning;
    if (hue >= 75.0f && hue <= 165.0f) return ColourMeaning::Ready;
    if (hue >= 185.0f && hue <= 260.0f) return ColourMeaning::Info;
    return ColourMeaning::Other;
}

Vec4 PaletteColour(ColourVision palette, Vec4 c) {
    if (palette == ColourVision::Standard || palette >= ColourVision::Count) return c;
    // Standard has no row, hence the minus one: Deuteranopia, value 1, reads row 0. The rows must
    // keep the enum's order.
    const Palette& p = kPalettes[static_cast<std::size_t>(palette) - 1];
    switch (MeaningOf(c)) {
        case ColourMeaning::Warning:
            return {p.warning, c.a};
        case ColourMeaning::Ready:
            return {p.ready, c.a};
        case ColourMeaning::Info:
            return {p.info, c.a};
        default:
            return c;
    }
}

std::string_view PaletteMark(ColourVision palette, ColourMeaning meaning) {
    if (palette == ColourVision::Standard || palette >= ColourVision::Count) return {};
    if (meaning == ColourMeaning::Warning) return "\u25B2";
    if (meaning == ColourMeaning::Ready) return "\u25CF";
    return {};
}

std::string_view PaletteName(ColourVision palette) {
    switch (palette) {
        case ColourVision::Deuteranopia:
            return "Deuteranopia";
        case ColourVision::Protanopia:
            return "Protanopia";
        case ColourVision::Tritanopia:
            return "Tritanopia";
        default:
            return "Standard";
    }
}

}  // namespace orv
