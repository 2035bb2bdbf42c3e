#pragma once
// The screen the interface is laid out on: its size, its density (for sizes in dp, the unit
// touch targets are measured in) and its safe area (the insets that a notch, rounded corners
// or a system bar take). Screen canvases are laid out inside the safe area, and pointer and
// touch positions are mapped back through the same placement, so what is drawn and what is
// touched agree.
#include <optional>
#include <string>
#include <string_view>

#include "core/Math.hpp"

namespace orv {

class GameObject;

/// Insets from each edge of the screen, in screen pixels.
struct SafeArea {
    float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;

    bool empty() const { return left == 0.0f && top == 0.0f && right == 0.0f && bottom == 0.0f; }
    /// "L,T,R,B" with whole numbers of pixels from 0 to 8192; nullopt for anything else.
    static std::optional<SafeArea> Parse(std::string_view text);
    std::string ToString() const;
};

struct ScreenMetrics {
    Vec2 size{1280.0f, 720.0f};  ///< the screen in pixels (the units pointer events use)
    float dpi = 160.0f;          ///< pixels per inch; 160 is one pixel per dp
    SafeArea safeArea;

    float PixelsPerDp() const { return dpi > 0.0f ? dpi / 160.0f : 1.0f; }
    /// The safe rectangle: x, y from the top-left corner, then width and height. Insets that
    /// leave nothing of the screen are ignored.
    Vec4 SafeRect() const;
};

/// Where a screen canvas lies: its reference canvas stretched over the safe rectangle.
struct CanvasPlacement {
    Vec2 origin{0.0f};       ///< the safe rectangle's top-left corner, in screen pixels
    Vec2 scale{1.0f};        ///< screen pixels per reference pixel, along x and y
    float fontScale = 1.0f;  ///< the smaller of the two, so text keeps its shape
};
CanvasPlacement PlaceScreenCanvas(const ScreenMetrics& screen, Vec2 referenceResolution);

/// A screen position (top-left origin) in reference-canvas pixels (bottom-left origin).
Vec2 ScreenToCanvas(Vec2 screenPixel, const ScreenMetrics& screen, Vec2 referenceResolution);
/// A rectangle of the reference canvas (x, y bottom-left, width, height) on the screen
/// (x, y top-left, width, height).
Vec4 CanvasRectToScreen(Vec4 canvasRect, const CanvasPlacement& placement, Vec2 reference);

/// The screen rectangle (x, y top-left, width, height) of a UI element under a screen-space
/// canvas, as the UI drawer lays it out; nullopt for objects under a world-space canvas or
/// under none.
std::optional<Vec4> ScreenRectOf(const GameObject& element, const ScreenMetrics& screen);

}  // namespace orv
