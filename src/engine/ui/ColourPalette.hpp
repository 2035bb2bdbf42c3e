#pragma once
// The HUD's colours under each palette. The texts keep their colour tags, so the log's lines
// and their meanings are the same under every palette; drawing maps each colour by what it
// means: red warns, green says ready or friendly, blue informs. The colour-blind palettes
// also mark warning and ready runs with a shape (▲ and ●), so no meaning rests on colour.
#include <string_view>

#include "core/Math.hpp"
#include "engine/ui/DisplayPreferences.hpp"

namespace orv {

enum class ColourMeaning { Other, Warning, Ready, Info };

/// What a colour means by its hue (greys, dim and golden colours mean nothing special).
ColourMeaning MeaningOf(Vec4 colour);
/// `colour` as drawn under `palette` (alpha kept).
Vec4 PaletteColour(ColourVision palette, Vec4 colour);
/// `colour` lifted towards white, keeping its hue and alpha, until it reads on the HUD's and
/// menus' dark backgrounds (a contrast of at least 4.5 to 1 against near black); light
/// colours are unchanged. Its meaning stays the same.
Vec4 ReadableOnDark(Vec4 colour);
/// The contrast ratio (1 to 21) of two colours, by their relative luminance.
float ContrastRatio(Vec4 a, Vec4 b);
/// The mark drawn before a run of this meaning under `palette` ("" for none).
std::string_view PaletteMark(ColourVision palette, ColourMeaning meaning);
/// "Standard", "Deuteranopia", "Protanopia", "Tritanopia".
std::string_view PaletteName(ColourVision palette);

}  // namespace orv
