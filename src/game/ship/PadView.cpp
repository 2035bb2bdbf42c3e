/*
 * Keeps the drawn pad in step with the device and the player's layout. Each update shows or hides
 * the pad group, then lays the regions out again if the layout differs from the last one placed.
 * Positions come from PadRegionsFor, so the drawing follows the same layout rules as the regions
 * themselves.
 */
#include "game/ship/PadView.hpp"

#include <algorithm>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"

namespace orv {

bool PadView::TouchDevice() const {
    return Runtime::PlatformName() == "Android" || runtime().input().touchSeen();
}

PadRegion PadView::RegionOf(const PadRegions& r, int i) {
    switch (i) {
        case Up:
            return r.up;
        case Down:
            return r.down;
        case Right:
            return r.right;
        case Left:
            return r.left;
        case Fire:
            return r.fire;
        case Skill:
            return r.skill;
        // Speed lands here, as would any index outside the enum.
        default:
            return r.speed;
    }
}

void PadView::Update(float) {
    const bool shown = TouchDevice();
    if (pad && pad->activeSelf() != shown) pad->SetActive(shown);
    const PadLayout& layout = runtime().display().pad;
    // The flag forces the first placement, even when the layout equals the default value of
    // placed_.
    if (!placedOnce_ || !(layout == placed_)) Place(layout);
}

void PadView::Place(const PadLayout& layout) {
    placed_ = layout;
    placedOnce_ = true;
    const PadRegions all = PadRegionsFor(layout);
    const float opacity = std::clamp(layout.opacity, 0.0f, 1.0f);
    for (int i = 0; i < kRegions; ++i) {
        Drawn& d = regions[static_cast<std::size_t>(i)];
        const PadRegion r = RegionOf(all, i);
        if (RectTransform* rt = d.rect.Get()) {
            rt->Place({0.0f, 0.0f}, {r.x0, r.y0}, {r.x1 - r.x0, r.y1 - r.y0}, {0.0f, 0.0f});
            // The rectangle is already in canvas pixels; a further UI scale would draw it away
            // from its region.
            rt->followsUiScale = false;
        }
        // Fades from the stored colour, not the current one, so repeated placements do not
        // compound: a label alpha of 0.35 at opacity 0.5 is 0.175 each time.
        if (Panel* p = d.panel.Get()) p->color = Vec4(Vec3(d.colour), d.colour.a * opacity);
        if (RectTransform* lr = d.labelRect.Get()) lr->sizeDelta.x = r.x1 - r.x0;
        if (Text* t = d.label.Get()) t->color.a = d.labelAlpha * opacity;
    }
}

}  // namespace orv
