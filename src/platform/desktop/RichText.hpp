#pragma once
// Rich-text colour tags as the UI texts write them: "<color=red>hit</color>",
// "<color=#FF8800>", "<color=#FF880080>". Other tags (<b>, <i>, <size=..>) are removed;
// a '<' that starts no tag is kept as text.
#include <string>
#include <string_view>
#include <vector>

#include "core/Math.hpp"

namespace orv {

struct RichTextRun {
    std::string text;
    Vec4 color{1.0f};
};

/// Splits `text` into runs of one colour; `base` is the colour outside any tag.
std::vector<RichTextRun> ParseRichText(std::string_view text, Vec4 base);
/// A colour name ("red", "lime") or "#RRGGBB" / "#RRGGBBAA"; false when unknown.
bool ParseColorValue(std::string_view value, Vec4& out);

}  // namespace orv
