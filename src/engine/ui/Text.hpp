#pragma once
// Text on a canvas. May hold rich-text colour tags ("<color=red>hit</color>").
#include <string>
#include <string_view>

#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    MiddleLeft,
    MiddleCenter,
    LowerLeft,
    LowerCenter
};

class Text final : public Component {
public:
    std::string text;
    Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float fontSize = 32.0f;  ///< reference-canvas pixels
    TextAlignment alignment = TextAlignment::UpperLeft;
    /// Nothing placed in the world (labels, markers) is drawn over this text (the pilot's log).
    bool keepClear = false;
    /// When above 0, only the last this many non-blank lines (as wrapped) are drawn, the older
    /// ones fainter (a running log); the text itself keeps every line.
    int maxLines = 0;

    void SetText(std::string_view t) { text.assign(t); }
};

}  // namespace orv
