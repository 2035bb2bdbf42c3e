#pragma once
// A billboard: turns its object every frame so that its forward axis points at the main
// camera, with the world's up as up. Add it to any label that should face the viewer.
#include "engine/Component.hpp"
#include "engine/Handle.hpp"

namespace orv {

class GameObject;

class LookAtCamera final : public Component {
public:
    /// The camera to face: the scene's main camera when the object is built.
    Handle<GameObject> mainCamera;

    void Awake() override;
    void Update(float dt) override;
};

}  // namespace orv
