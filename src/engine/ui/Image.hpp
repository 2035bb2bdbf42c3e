#pragma once
#include <algorithm>
#include <string>

#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

enum class FillMethod { Horizontal, Vertical, Radial360 };

/// A picture or coloured rectangle; bars use the fill amount.
class Image final : public Component {
public:
    std::string sprite;  ///< name of a built-in picture; empty for a plain rectangle
    Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    FillMethod fillMethod = FillMethod::Horizontal;
    bool filled = false;

    float fillAmount() const { return fillAmount_; }
    /// Clamped to [0, 1]; NaN (a bar of a zero maximum) reads as empty.
    void SetFillAmount(float v) { fillAmount_ = v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

private:
    float fillAmount_ = 1.0f;
};

/// A plain coloured panel (background of a group of controls).
class Panel final : public Component {
public:
    Vec4 color{0.05f, 0.07f, 0.12f, 0.85f};
    /// While shown, the rest of its canvas is dimmed and takes no input (a menu over a page).
    bool modal = false;
};

}  // namespace orv
