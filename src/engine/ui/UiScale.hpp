#pragma once
// The UI scale applied to one element at the top of a canvas: each top-level element grows
// about its anchor by the player's scale, but never so far that it would leave the canvas, so
// a large scale makes nothing unreachable. Elements that set followsUiScale to false (the
// on-screen pad, sized by its own layout) stay as they are.
#include "core/Math.hpp"

namespace orv {

class GameObject;
class RectTransform;

/// The scale (at most `scale`, and not below 1 for scales above 1) for `element` placed on a
/// canvas of `canvasSize` reference pixels.
float UiScaleFor(const RectTransform& element, Vec2 canvasSize, float scale);
/// The same for a top-level object: an element that stretches over its parent (a group)
/// scales as far as all of its active children fit.
float UiScaleFor(const GameObject& element, Vec2 canvasSize, float scale);
/// One scale for the elements at the top of a canvas (`canvasObject`): the largest, up to
/// `scale`, at which none leaves the canvas and no two that stand apart unscaled run into
/// each other. Modal panels are left out (they take UiScaleFor over the rest).
float CanvasUiScale(const GameObject& canvasObject, Vec2 canvasSize, float scale);

}  // namespace orv
