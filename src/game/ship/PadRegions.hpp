#pragma once
// The on-screen pad's regions, in pointer pixels of the 2560×1080 canvas from its bottom-left
// corner. The ship's step tests the pointer against them; the HUD draws them where they are.
#include "core/Math.hpp"

namespace orv {

struct PadRegion {
    float x0, x1, y0, y1;
    /// Strict bounds: a pointer on an edge is outside.
    bool Contains(Vec2 p) const { return x0 < p.x && p.x < x1 && y0 < p.y && p.y < y1; }
};

namespace Pad {
inline constexpr PadRegion kUp{0, 400, 300, 500};
inline constexpr PadRegion kDown{0, 400, 0, 200};
inline constexpr PadRegion kRight{200, 500, 200, 300};
inline constexpr PadRegion kLeft{0, 200, 200, 300};
inline constexpr PadRegion kFire{2000, 2500, 0, 500};
inline constexpr PadRegion kSkill{2000, 2500, 501, 1000};
inline constexpr PadRegion kSpeed{1500, 1999, 0, 500};
}  // namespace Pad

}  // namespace orv
