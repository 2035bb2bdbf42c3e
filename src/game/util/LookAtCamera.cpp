#include "game/util/LookAtCamera.hpp"

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/render/Camera.hpp"

namespace orv {

void LookAtCamera::Awake() {
    if (Camera* cam = Camera::Main(scene())) mainCamera = cam->gameObject();
}

void LookAtCamera::Update(float /*dt*/) {
    // A ship built on another pilot's peer is made with its own camera still on; that camera
    // is switched off at its start. Face whatever is the main camera once the held one is
    // gone or off, so a label never stays turned to a dead viewpoint.
    GameObject* cam = mainCamera.Get();
    if (!cam || !cam->activeInHierarchy()) {
        Camera* current = Camera::Main(scene());
        if (!current) return;
        mainCamera = current->gameObject();
        cam = &current->gameObject();
    }
    const Vec3 target = cam->transform().position();
    if (target == transform().position()) return;
    transform().LookAt(target, kUp);
}

}  // namespace orv
