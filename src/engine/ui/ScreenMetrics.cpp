/*
 * Maps rectangles and points between screen pixels, counted from the top-left, and
 * reference-canvas pixels, counted from the bottom-left. Both directions take origin and scale
 * from PlaceScreenCanvas, so a change there moves drawing and pointer input together. ScreenRectOf
 * climbs from an element to its outermost canvas, lays the rectangles out downwards again and
 * converts to screen pixels last.
 */
#include "engine/ui/ScreenMetrics.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "engine/GameObject.hpp"
#include "engine/Transform.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/RectTransform.hpp"

namespace orv {

namespace {
constexpr int kMaxInset = 8192;
}

std::optional<SafeArea> SafeArea::Parse(std::string_view text) {
    int values[4] = {0, 0, 0, 0};
    std::string_view rest = text;
    for (int i = 0; i < 4; ++i) {
        const auto comma = rest.find(',');
        const std::string_view part = rest.substr(0, comma);
        // The first three parts must end at a comma and the fourth must not, so "1,2,3" and
        // "1,2,3,4,5" both fail, as does an empty part.
        if (part.empty() || (i < 3) == (comma == std::string_view::npos)) return std::nullopt;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), values[i]);
        // from_chars stops at the first character it cannot use, so the end check is what rejects
        // "12px".
        if (ec != std::errc() || end != part.data() + part.size() || values[i] < 0 ||
            values[i] > kMaxInset)
            return std::nullopt;
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
    }
    return SafeArea{static_cast<float>(values[0]), static_cast<float>(values[1]),
                    static_cast<float>(values[2]), static_cast<float>(values[3])};
}

std::string SafeArea::ToString() const {
    auto n = [](float v) { return std::to_string(static_cast<int>(v)); };
    return n(left) + "," + n(top) + "," + n(right) + "," + n(bottom);
}

Vec4 ScreenMetrics::SafeRect() const {
    const float w = size.x - safeArea.left - safeArea.right;
    const float h = size.y - safeArea.top - safeArea.bottom;
    // Insets of 700 left and right on a 1280-pixel width leave -120, so the whole screen is used
    // instead.
    if (w < 1.0f || h < 1.0f) return {0.0f, 0.0f, size.x, size.y};
    return {safeArea.left, safeArea.top, w, h};
}

CanvasPlacement PlaceScreenCanvas(const ScreenMetrics& screen, Vec2 referenceResolution) {
    // At least one pixel each way, which keeps the divisions by the reference size from dividing
    // by zero.
    const Vec2 reference = glm::max(referenceResolution, Vec2(1.0f));
    const Vec4 safe = screen.SafeRect();
    CanvasPlacement p;
    p.origin = {safe.x, safe.y};
    p.scale = {safe.z / reference.x, safe.w / reference.y};
    p.fontScale = std::min(p.scale.x, p.scale.y);
    return p;
}

Vec2 ScreenToCanvas(Vec2 screenPixel, const ScreenMetrics& screen, Vec2 referenceResolution) {
    const Vec2 reference = glm::max(referenceResolution, Vec2(1.0f));
    const CanvasPlacement p = PlaceScreenCanvas(screen, reference);
    const Vec2 local = (screenPixel - p.origin) / p.scale;
    return {local.x, reference.y - local.y};
}

Vec4 CanvasRectToScreen(Vec4 r, const CanvasPlacement& p, Vec2 reference) {
    // r.y + r.w is the top edge counted from below; subtracting it from the reference height gives
    // the distance from the top.
    return {p.origin.x + r.x * p.scale.x, p.origin.y + (reference.y - (r.y + r.w)) * p.scale.y,
            r.z * p.scale.x, r.w * p.scale.y};
}

std::optional<Vec4> ScreenRectOf(const GameObject& element, const ScreenMetrics& screen) {
    // The chain from the element up to its outermost canvas; that canvas's rectangle is the
    // whole reference canvas, and each object below it is laid out in its parent's rectangle.
    std::vector<const GameObject*> chain;
    const Canvas* root = nullptr;
    const GameObject* rootObject = nullptr;
    for (const GameObject* o = &element; o;) {
        if (const Canvas* c = o->GetComponent<Canvas>()) {
            // The climb goes on after a match, so an outer canvas replaces a nested one.
            root = c;
            rootObject = o;
        }
        chain.push_back(o);
        const Transform* parent = o->transform().parent();
        o = parent ? &parent->gameObject() : nullptr;
    }
    if (!root || root->renderMode == CanvasRenderMode::WorldSpace) return std::nullopt;
    const Vec2 reference = glm::max(root->referenceResolution, Vec2(1.0f));
    Vec4 rect{0.0f, 0.0f, reference.x, reference.y};
    // Reversed, the chain runs from the top down; the canvas itself is skipped because its
    // rectangle is already in `rect`.
    auto it = std::find(chain.rbegin(), chain.rend(), rootObject);
    for (++it; it != chain.rend(); ++it) {
        if (const RectTransform* rt = (*it)->GetComponent<RectTransform>()) rect = rt->RectIn(rect);
    }
    return CanvasRectToScreen(rect, PlaceScreenCanvas(screen, reference), reference);
}

}  // namespace orv
