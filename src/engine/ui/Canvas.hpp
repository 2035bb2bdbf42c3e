#pragma once
#include "core/Math.hpp"
#include "engine/Component.hpp"
#include "engine/Handle.hpp"

namespace orv {

class Camera;

enum class CanvasRenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

/// Root of a UI tree. Its children with RectTransforms are laid out on a reference canvas
/// scaled to the window.
class Canvas final : public Component {
public:
    CanvasRenderMode renderMode = CanvasRenderMode::ScreenSpaceOverlay;
    Handle<Camera> worldCamera;
    Vec2 referenceResolution{2560.0f, 1080.0f};
    int sortingOrder = 0;
    /// The most the player's UI scale may enlarge this canvas's elements (a crowded HUD).
    float maxUiScale = 2.0f;
    /// While no menu is open over it, a controller flies the ship rather than moving a focus
    /// over this canvas's controls (the pilot's HUD).
    bool padFlight = false;
    /// A world canvas's larger side on screen, as shares of the window's height: it grows and
    /// shrinks with distance only within these bounds (readable far away, never a wall up
    /// close).
    float minScreenFraction = 0.0f;
    float maxScreenFraction = 0.25f;
};

/// The UI input dispatcher. Only canvases under an active, enabled event system's object
/// tree — or every canvas, for a system that is not in a canvas tree — receive pointer input.
class EventSystem final : public Component {};

}  // namespace orv
