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

namespace {
float Linear(float c) {
    return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
float Luminance(Vec4 c) {
    return 0.2126f * Linear(std::clamp(c.r, 0.0f, 1.0f)) +
           0.7152f * Linear(std::clamp(c.g, 0.0f, 1.0f)) +
           0.0722f * Linear(std::clamp(c.b, 0.0f, 1.0f));
}
// The darkest background text is drawn on: the menus' panels and the night sky.
const Vec4 kDarkBackground{0.04f, 0.06f, 0.12f, 1.0f};
constexpr float kReadableContrast = 4.5f;

float RatioOfLuminances(float la, float lb) {
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}
}  // namespace

float ContrastRatio(Vec4 a, Vec4 b) {
    return RatioOfLuminances(Luminance(a), Luminance(b));
}

Vec4 ReadableOnDark(Vec4 c) {
    // Every text run asks this every frame: the background's luminance is worked out once.
    static const float darkLuminance = Luminance(kDarkBackground);
    auto readable = [](Vec4 x) {
        return RatioOfLuminances(Luminance(x), darkLuminance) >= kReadableContrast;
    };
    if (readable(c)) return c;
    // The least lift towards white that reads, found by halving.
    float lo = 0.0f, hi = 1.0f;
    auto lifted = [&c](float t) {
        return Vec4(c.r + (1.0f - c.r) * t, c.g + (1.0f - c.g) * t, c.b + (1.0f - c.b) * t, c.a);
    };
    for (int i = 0; i < 16; ++i) {
        const float mid = 0.5f * (lo + hi);
        if (readable(lifted(mid)))
            hi = mid;
        else
            lo = mid;
    }
    return lifted(hi);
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
