/*
 * Switches an overlay canvas to camera space at start; a canvas in another mode, or a scene
 * without a main camera, is left as it was.
 */
#include "game/util/SetCanvasCamera.hpp"

#include "engine/Runtime.hpp"
#include "engine/render/Camera.hpp"
#include "engine/ui/Canvas.hpp"

namespace orv {

void SetCanvasCamera::Start() {
    Canvas* canvas = radarCanvas.Get();
    if (!canvas || canvas->renderMode != CanvasRenderMode::ScreenSpaceOverlay) return;
    Camera* cam = Camera::Main(scene());
    if (!cam) {
        runtime().log().Warning("No main camera found!");
        return;
    }
    canvas->renderMode = CanvasRenderMode::ScreenSpaceCamera;
    canvas->worldCamera = cam;
}

}  // namespace orv
