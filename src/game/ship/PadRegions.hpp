#pragma once
// The on-screen pad's regions, in pointer pixels of the 2560×1080 canvas from its bottom-left
// corner. The ship's step tests the pointer against them; the HUD draws them where they are.
// The player's pad layout resizes them about their corners of the screen and can mirror them
// for a left hand; at the default layout they are exactly the standard regions.
#include <utility>

#include "core/Math.hpp"
#include "engine/ui/DisplayPreferences.hpp"

namespace orv {

struct PadRegion {
    float x0, x1, y0, y1;
    /// Strict bounds: a pointer on an edge is outside.
    bool Contains(Vec2 p) const { return x0 < p.x && p.x < x1 && y0 < p.y && p.y < y1; }
    bool operator==(const PadRegion&) const = default;
};

namespace Pad {
inline constexpr PadRegion kUp{0, 400, 300, 500};
inline constexpr PadRegion kDown{0, 400, 0, 200};
inline constexpr PadRegion kRight{200, 500, 200, 300};
inline constexpr PadRegion kLeft{0, 200, 200, 300};
inline constexpr PadRegion kFire{2000, 2500, 0, 500};
inline constexpr PadRegion kSkill{2000, 2500, 501, 1000};
inline constexpr PadRegion kSpeed{1500, 1999, 0, 500};
inline constexpr float kCanvasWidth = 2560.0f;
}  // namespace Pad

/// The seven regions of one layout.
struct PadRegions {
    PadRegion up, down, right, left, fire, skill, speed;
    bool operator==(const PadRegions&) const = default;
};

/// The regions for `layout`: the movement regions grow from the bottom-left corner and the
/// weapon regions from the bottom-right one by `size`; left-handed swaps the sides.
inline PadRegions PadRegionsFor(const PadLayout& layout) {
    const float k = layout.size;
    auto moveSide = [&](PadRegion r) { return PadRegion{r.x0 * k, r.x1 * k, r.y0 * k, r.y1 * k}; };
    auto fireSide = [&](PadRegion r) {
        const float w = Pad::kCanvasWidth;
        return PadRegion{w - (w - r.x0) * k, w - (w - r.x1) * k, r.y0 * k, r.y1 * k};
    };
    PadRegions out{moveSide(Pad::kUp),   moveSide(Pad::kDown), moveSide(Pad::kRight),
                   moveSide(Pad::kLeft), fireSide(Pad::kFire), fireSide(Pad::kSkill),
                   fireSide(Pad::kSpeed)};
    if (layout.leftHanded) {
        for (PadRegion* r :
             {&out.up, &out.down, &out.right, &out.left, &out.fire, &out.skill, &out.speed}) {
            const float x0 = Pad::kCanvasWidth - r->x1, x1 = Pad::kCanvasWidth - r->x0;
            r->x0 = x0;
            r->x1 = x1;
        }
        std::swap(out.left, out.right);  // the arrows keep pointing the way they say
    }
    return out;
}

}  // namespace orv
