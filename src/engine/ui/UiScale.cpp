#include "engine/ui/UiScale.hpp"

#include <algorithm>
#include <vector>

#include "engine/GameObject.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"

namespace orv {

namespace {
// Largest k for which fixed + k*(lo - fixed) >= 0 and fixed + k*(hi - fixed) <= extent.
float Fit(float fixed, float lo, float hi, float extent) {
    float k = 1e9f;
    if (lo < fixed) k = std::min(k, fixed / (fixed - lo));
    if (hi > fixed) k = std::min(k, (extent - fixed) / (hi - fixed));
    return k;
}

// Grows `box` (x0, y0, x1, y1) over the active subtree under `object` laid out in `parent`.
void Bounds(const GameObject& object, Vec4 parent, Vec4& box) {
    for (const Transform* child : object.transform().children()) {
        const GameObject& c = child->gameObject();
        if (!c.activeSelf()) continue;
        const RectTransform* rt = c.GetComponent<RectTransform>();
        const Vec4 r = rt ? rt->RectIn(parent) : parent;
        box = {std::min(box.x, r.x), std::min(box.y, r.y), std::max(box.z, r.x + r.z),
               std::max(box.w, r.y + r.w)};
        Bounds(c, r, box);
    }
}

float Finish(float k, float scale) {
    // Above 100 % an element that does not even fit unscaled is left at its size.
    return scale > 1.0f ? std::max(std::min(k, scale), 1.0f) : scale;
}
}  // namespace

float UiScaleFor(const RectTransform& rt, Vec2 canvas, float scale) {
    if (!rt.followsUiScale || scale == 1.0f) return 1.0f;
    // Scaling about the anchor point: the rectangle at scale k is A + k*(R - A).
    const Vec2 a{canvas.x * (rt.anchorMin.x + rt.anchorMax.x) * 0.5f,
                 canvas.y * (rt.anchorMin.y + rt.anchorMax.y) * 0.5f};
    const Vec4 r = rt.RectIn({0.0f, 0.0f, canvas.x, canvas.y});
    const float k =
        std::min(Fit(a.x, r.x, r.x + r.z, canvas.x), Fit(a.y, r.y, r.y + r.w, canvas.y));
    return Finish(k, scale);
}

float UiScaleFor(const GameObject& element, Vec2 canvas, float scale) {
    const RectTransform* rt = element.GetComponent<RectTransform>();
    if (!rt || !rt->followsUiScale || scale == 1.0f) return 1.0f;
    const Vec4 whole{0.0f, 0.0f, canvas.x, canvas.y};
    const Vec4 r = rt->RectIn(whole);
    const bool stretches = rt->anchorMin.x != rt->anchorMax.x || rt->anchorMin.y != rt->anchorMax.y;
    if (stretches) {
        // A group over its parent: each child grows about its own anchor inside it.
        float k = scale;
        for (const Transform* child : element.transform().children()) {
            const GameObject& c = child->gameObject();
            if (!c.activeSelf()) continue;
            if (c.GetComponent<RectTransform>()) k = std::min(k, UiScaleFor(c, {r.z, r.w}, scale));
        }
        return Finish(k, scale);
    }
    // Everything under a point-anchored element grows about that point with it.
    Vec4 box{r.x, r.y, r.x + r.z, r.y + r.w};
    Bounds(element, r, box);
    const Vec2 a{canvas.x * rt->anchorMin.x, canvas.y * rt->anchorMin.y};
    const float k = std::min(Fit(a.x, box.x, box.z, canvas.x), Fit(a.y, box.y, box.w, canvas.y));
    return Finish(k, scale);
}

namespace {
struct Box {
    Vec2 anchor;
    Vec4 box;  // x0, y0, x1, y1 at scale 1
    Vec4 At(float k) const {
        return {anchor.x + k * (box.x - anchor.x), anchor.y + k * (box.y - anchor.y),
                anchor.x + k * (box.z - anchor.x), anchor.y + k * (box.w - anchor.y)};
    }
};

bool Apart(Vec4 a, Vec4 b) {
    return a.z <= b.x || b.z <= a.x || a.w <= b.y || b.w <= a.y;
}

// The boxes of the elements under `parent` (a canvas or a group stretched over it).
void Gather(const GameObject& parent, Vec4 rect, std::vector<Box>& out) {
    for (const Transform* child : parent.transform().children()) {
        const GameObject& c = child->gameObject();
        if (!c.activeSelf()) continue;
        const RectTransform* rt = c.GetComponent<RectTransform>();
        if (!rt || !rt->followsUiScale) continue;
        if (const Panel* p = c.GetComponent<Panel>(); p && p->modal) continue;
        const Vec4 r = rt->RectIn(rect);
        if (rt->anchorMin != rt->anchorMax) {
            Gather(c, r, out);
            continue;
        }
        Box b{{rect.x + rect.z * rt->anchorMin.x, rect.y + rect.w * rt->anchorMin.y},
              {r.x, r.y, r.x + r.z, r.y + r.w}};
        Bounds(c, r, b.box);
        out.push_back(b);
    }
}
}  // namespace

float CanvasUiScale(const GameObject& canvasObject, Vec2 canvas, float scale) {
    if (scale <= 1.0f) return scale;
    std::vector<Box> boxes;
    Gather(canvasObject, {0.0f, 0.0f, canvas.x, canvas.y}, boxes);
    const float slack = 0.5f;
    auto fits = [&](float k) {
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Vec4 a = boxes[i].At(k);
            const Vec4 a1 = boxes[i].box;
            // Inside the canvas, unless already outside unscaled.
            if ((a.x < -slack && a.x < a1.x) || (a.y < -slack && a.y < a1.y) ||
                (a.z > canvas.x + slack && a.z > a1.z) || (a.w > canvas.y + slack && a.w > a1.w))
                return false;
            for (std::size_t j = i + 1; j < boxes.size(); ++j) {
                if (Apart(a1, boxes[j].box) && !Apart(a, boxes[j].At(k))) return false;
            }
        }
        return true;
    };
    if (fits(scale)) return scale;
    float lo = 1.0f, hi = scale;
    for (int i = 0; i < 12; ++i) {
        const float mid = 0.5f * (lo + hi);
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

}  // namespace orv
