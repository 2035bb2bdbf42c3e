/*
 * Animates a blast's mesh from its age alone, scaling it up and fading it from the alpha saved at
 * start.
 */
#include "content/battle/ShockWave.hpp"

#include <algorithm>
#include <cmath>

#include "core/Math.hpp"
#include "engine/GameObject.hpp"
#include "engine/render/MeshRenderer.hpp"

namespace orv {

void ShockWave::Start() {
    if (auto* mesh = GetComponent<MeshRenderer>()) {
        startAlpha_ = mesh->color.a;
        mesh->scale = shape * startSize;
    }
}

void ShockWave::Update(float dt) {
    age_ += dt;
    auto* mesh = GetComponent<MeshRenderer>();
    if (!mesh) return;
    // A zero or negative duration finishes on the first update instead of dividing by zero.
    const float t = seconds > 0.0f ? std::min(age_ / seconds, 1.0f) : 1.0f;
    // Fast at first, slowing as it spreads, like a pressure front.
    const float eased = 1.0f - (1.0f - t) * (1.0f - t);
    // Halfway, eased is 0.75, so 5 to 700 has reached 526.25.
    mesh->scale = shape * (startSize + (endSize - startSize) * eased);
    mesh->color.a = startAlpha_ * (1.0f - t);
    if (t >= 1.0f) mesh->SetEnabled(false);
}

}  // namespace orv
