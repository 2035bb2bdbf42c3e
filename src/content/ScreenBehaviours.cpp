/*
 * Small per-frame behaviours: two act on the Escape key, one turns its object.
 */
#include "content/ScreenBehaviours.hpp"

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"

namespace orv {

void QuitOnEscape::Update(float) {
    if (runtime().input().GetKeyDown(Key::Escape)) runtime().Quit();
}

void LoadSceneOnEscape::Update(float) {
    if (runtime().input().GetKeyDown(Key::Escape)) runtime().LoadScene(buildIndex);
}

// Scaling by dt makes the speed independent of the frame rate.
void Spin::Update(float dt) {
    transform().Rotate(degreesPerSecond * dt, Space::World);
}

}  // namespace orv
