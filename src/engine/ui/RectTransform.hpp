#pragma once
#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

/// Layout of a UI element inside its parent's rectangle, in reference-canvas pixels:
/// anchors as fractions of the parent, a pivot, an offset from the anchors and a size.
class RectTransform final : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0.0f};
    Vec2 sizeDelta{100.0f, 100.0f};
    /// Whether the player's UI scale applies (at the top of a canvas); the on-screen pad,
    /// sized by its own layout, turns it off.
    bool followsUiScale = true;

    /// The element's rectangle (x, y = bottom-left; z, w = width, height) within a parent
    /// rectangle given the same way.
    Vec4 RectIn(Vec4 parent) const {
        const Vec2 lo{parent.x + parent.z * anchorMin.x, parent.y + parent.w * anchorMin.y};
        const Vec2 hi{parent.x + parent.z * anchorMax.x, parent.y + parent.w * anchorMax.y};
        const Vec2 size = (hi - lo) + sizeDelta;
        const Vec2 anchorRef = lo + (hi - lo) * pivot;
        const Vec2 origin = anchorRef + anchoredPosition - size * pivot;
        return {origin.x, origin.y, size.x, size.y};
    }

    /// Anchors at one point of the parent with a fixed size.
    void Place(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivotPoint = {0.5f, 0.5f}) {
        anchorMin = anchorMax = anchor;
        anchoredPosition = position;
        sizeDelta = size;
        pivot = pivotPoint;
    }
    /// Stretches over the parent, inset by `margin` pixels.
    void Stretch(float margin = 0.0f) {
        anchorMin = {0.0f, 0.0f};
        anchorMax = {1.0f, 1.0f};
        pivot = {0.5f, 0.5f};
        anchoredPosition = {0.0f, 0.0f};
        sizeDelta = {-2.0f * margin, -2.0f * margin};
    }
};

}  // namespace orv
