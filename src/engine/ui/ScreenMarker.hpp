#pragma once
// A mark the HUD draws for a place in the world that the player must find: at the screen's
// edge, pointing the way, while the place is off screen (or behind the camera); or, for a hit,
// a short arc around the screen's centre on the side the hit came from.
#include <string>

#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

enum class ScreenMarkerStyle {
    EdgeArrow,     ///< at the screen's edge while the place is off screen; nothing while on it
    HitDirection,  ///< around the centre, towards the place, fading with `strength`
};

class ScreenMarker final : public Component {
public:
    ScreenMarkerStyle style = ScreenMarkerStyle::EdgeArrow;
    Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    /// Drawn beside an edge arrow (a name, a distance).
    std::string label;
    /// 0 to 1: the mark's opacity; a mark at 0 is not drawn.
    float strength = 1.0f;
    /// The place marked: this object's position, or `worldPosition` when `useWorldPosition`.
    bool useWorldPosition = false;
    Vec3 worldPosition{0.0f};

    Vec3 Place() const { return useWorldPosition ? worldPosition : transform().position(); }
};

}  // namespace orv
