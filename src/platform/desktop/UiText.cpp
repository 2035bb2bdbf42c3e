/*
 * Turns tagged text into coloured, positioned draw calls on an ImGui draw list. DrawUiText works
 * in passes: it splits the parsed runs into measured words and wraps them into lines, trims and
 * fades those lines if a line limit is set, then aligns the block and draws it. Position depends
 * on the final line count, so nothing is drawn until wrapping and trimming are done. Text that
 * doesn't fit is not clipped here and runs past the rectangle.
 */
#include "platform/desktop/UiText.hpp"

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "engine/ui/ColourPalette.hpp"
#include "platform/desktop/RichText.hpp"

namespace orv {

ImU32 ToImColor(Vec4 c, float alphaScale) {
    return ImGui::ColorConvertFloat4ToU32(
        ImVec4(c.r, c.g, c.b, std::clamp(c.a * alphaScale, 0.0f, 1.0f)));
}

// Needs index < shown, as the subtraction is unsigned. With maxLines 8, the four newest lines get
// 1, the next 0.8375 and the eighth 0.35.
float LogLineAlpha(std::size_t index, std::size_t shown, std::size_t maxLines) {
    // The newest half of a full log is drawn at full strength, the older lines fade towards
    // a third, oldest faintest.
    const std::size_t fromNewest = shown - 1 - index;
    const std::size_t full = std::max<std::size_t>(maxLines / 2, 1);
    if (fromNewest < full) return 1.0f;
    const float span = static_cast<float>(std::max<std::size_t>(maxLines - full, 1));
    return 1.0f - 0.65f * static_cast<float>(fromNewest - full + 1) / span;
}

namespace {
struct Piece {
    std::string text;
    Vec4 color;
    // Measured with the same font and size used for drawing, since it also advances x to the next
    // piece.
    float width;
};
struct Line {
    std::vector<Piece> pieces;
    float width = 0.0f;
};
}  // namespace

void DrawUiText(ImDrawList* list, ImFont* font, ImVec2 min, ImVec2 max, std::string_view text,
                const UiTextStyle& style) {
    if (text.empty() || style.size < 1.0f || !font) return;
    const float maxWidth = style.wrap ? std::max(max.x - min.x, style.size) : FLT_MAX;
    auto measure = [&](const std::string& s) {
        return font->CalcTextSizeA(style.size, FLT_MAX, 0.0f, s.data(), s.data() + s.size()).x;
    };

    std::vector<Line> lines(1);
    auto place = [&](std::string word, Vec4 color) {
        if (word.empty()) return;
        float w = measure(word);
        Line* line = &lines.back();
        // A word wider than the whole line is not split: on an empty line it is placed anyway and
        // overflows.
        if (line->width + w > maxWidth && !line->pieces.empty()) {
            lines.emplace_back();
            // Growing the vector may move its elements, so the pointer has to be fetched again.
            line = &lines.back();
            // A space that causes the wrap is dropped, so the next word starts flush left.
            if (word == " ") return;
        }
        line->pieces.push_back({std::move(word), color, w});
        line->width += w;
    };
    for (RichTextRun& run : ParseRichText(text, style.color)) {
        // Must be read before the next statement replaces the run's colour with the palette's.
        const ColourMeaning meaning = MeaningOf(run.color);
        run.color = ReadableOnDark(PaletteColour(style.palette, run.color));
        // The mark goes before the run's first visible character.
        if (const std::string_view mark = PaletteMark(style.palette, meaning); !mark.empty()) {
            const std::size_t at = run.text.find_first_not_of(" \r\n");
            if (at != std::string::npos) run.text.insert(at, std::string(mark) + " ");
        }
        std::string word;
        for (char ch : run.text) {
            if (ch == '\n') {
                place(std::move(word), run.color);
                word.clear();
                lines.emplace_back();
            } else if (ch == ' ') {
                place(std::move(word), run.color);
                word.clear();
                place(" ", run.color);
            } else if (ch != '\r') {
                word += ch;
            }
        }
        // Words are flushed at the end of a run, so a colour change inside a word is also a
        // possible wrap point.
        place(std::move(word), run.color);
    }

    if (style.maxLines > 0) {
        // A running log: blank lines dropped, the newest lines kept, the oldest fading.
        std::erase_if(lines, [](const Line& line) {
            // Also true for a line without pieces, so empty lines go too.
            return std::all_of(line.pieces.begin(), line.pieces.end(),
                               [](const Piece& p) { return p.text == " "; });
        });
        const auto keep = static_cast<std::size_t>(style.maxLines);
        if (lines.size() > keep)
            lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(keep));
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Fading depends on the limit, not on the lines present: three lines under a limit of
            // 8 all stay at full strength.
            const float fade = LogLineAlpha(i, lines.size(), keep);
            for (Piece& p : lines[i].pieces) p.color.a *= fade;
        }
    }
    const float lineHeight = style.size * 1.12f;
    const float total = lineHeight * static_cast<float>(lines.size());
    float y = min.y;
    switch (style.alignment) {
        case TextAlignment::MiddleLeft:
        case TextAlignment::MiddleCenter:
            // Three lines at size 20 total 67.2, so in a rectangle 100 high they start 16.4 below
            // its top.
            y = (min.y + max.y - total) * 0.5f;
            break;
        case TextAlignment::LowerLeft:
        case TextAlignment::LowerCenter:
            y = max.y - total;
            break;
        default:
            break;
    }
    const bool centered = style.alignment == TextAlignment::UpperCenter ||
                          style.alignment == TextAlignment::MiddleCenter ||
                          style.alignment == TextAlignment::LowerCenter;
    const float shadowOffset = std::max(1.0f, style.size * 0.06f);
    for (const Line& line : lines) {
        float x = centered ? (min.x + max.x - line.width) * 0.5f : min.x;
        for (const Piece& p : line.pieces) {
            if (style.shadow) {
                // The piece's alpha scales the shadow too, so faded log lines don't keep a dark
                // shadow.
                list->AddText(font, style.size, ImVec2(x + shadowOffset, y + shadowOffset),
                              ToImColor(Vec4(0.0f, 0.0f, 0.0f, 0.65f), p.color.a), p.text.c_str());
            }
            list->AddText(font, style.size, ImVec2(x, y), ToImColor(p.color), p.text.c_str());
            x += p.width;
        }
        y += lineHeight;
    }
}

}  // namespace orv
