/*
 * Chooses the main camera in one pass, returning at the first tagged one.
 */
#include "engine/render/Camera.hpp"

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"

namespace orv {

Camera* Camera::Main(const Scene& scene) {
    Camera* best = nullptr;
    for (Camera* c : scene.FindObjectsOfType<Camera>()) {
        if (c->gameObject().CompareTag("MainCamera")) return c;
        // Strict comparison keeps the earlier find when depths are equal.
        if (!best || c->depth > best->depth) best = c;
    }
    return best;
}

}  // namespace orv
