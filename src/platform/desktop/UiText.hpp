#pragma once
// Lays out and draws rich text (colour tags) inside a rectangle with ImGui's draw lists:
// word wrap at the rectangle's width, the model's alignments, an optional soft shadow.
#include <imgui.h>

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
};

/// Draws `text` in the screen rectangle [min, max] (top-left origin).
void DrawUiText(ImDrawList* list, ImFont* font, ImVec2 min, ImVec2 max, std::string_view text,
                const UiTextStyle& style);

/// ImGui's packed colour for a model colour, with an extra alpha factor.
ImU32 ToImColor(Vec4 c, float alphaScale = 1.0f);

}  // namespace orv
