#pragma once
// Lays out and draws rich text (colour tags) inside a rectangle with ImGui's draw lists:
// word wrap at the rectangle's width, the model's alignments, an optional soft shadow.
#include <imgui.h>

#include <cstddef>
#include <string_view>

#include "engine/ui/DisplayPreferences.hpp"
#include "engine/ui/Text.hpp"

namespace orv {

struct UiTextStyle {
    float size = 16.0f;  ///< pixel height of a line
    Vec4 color{1.0f};
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool wrap = true;
    bool shadow = true;
    /// Colours are drawn by their meaning under this palette (see ColourPalette).
    ColourVision palette = ColourVision::Standard;
    /// Above 0: only the last this many non-blank lines, older ones fading (Text::maxLines).
    int maxLines = 0;
};

/// Draws `text` in the screen rectangle [min, max] (top-left origin).
void DrawUiText(ImDrawList* list, ImFont* font, ImVec2 min, ImVec2 max, std::string_view text,
                const UiTextStyle& style);

/// How strongly line `index` (0 the oldest) of `shown` lines of a log that keeps `maxLines`
/// is drawn: 1 for the newest half, down to about a third for the oldest.
float LogLineAlpha(std::size_t index, std::size_t shown, std::size_t maxLines);

/// ImGui's packed colour for a model colour, with an extra alpha factor.
ImU32 ToImColor(Vec4 c, float alphaScale = 1.0f);

}  // namespace orv
