/*
 * Drives the camera, title and captions of the intro from the player's clock, so the picture
 * depends on film time and not on frame rate. Update picks film or resting view each frame, and
 * ShowFilm works out the picture for one moment.
 */
#include "content/login/IntroCinematic.hpp"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Transform.hpp"
#include "engine/ui/Text.hpp"
#include "engine/video/VideoPlayer.hpp"

namespace orv {

namespace {
// Smoothstep: 0 up to edge0, 1 from edge1 on, eased between. A quarter of the way gives about
// 0.156. The edges must differ, or this divides by zero.
float Smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}
// Fades in over `fade` seconds after `from`, out over `fade` before `to`.
float Window(float from, float to, float fade, float t) {
    return Smooth(from, from + fade, t) * (1.0f - Smooth(to - fade, to, t));
}
}  // namespace

void IntroCinematic::Update(float) {
    const bool shown = video && video->activeSelf();
    if (screenCanvas && screenCanvas->activeSelf() == shown) screenCanvas->SetActive(!shown);
    if (shown) {
        ShowFilm(player ? player->time() : 0.0);
    } else if (wasShown_ || !settled_) {
        // The resting pose is applied on the first frame without the film and not again, so the
        // camera is left alone afterwards.
        settled_ = true;
        if (cameraRig) {
            cameraRig->SetPosition(restPosition);
            cameraRig->LookAt(restLookAt);
        }
    }
    wasShown_ = shown;
}

void IntroCinematic::ShowFilm(double time) {
    // Kept at 1 or more because the time is divided by it.
    const float length = player ? std::max(player->length, 1.0f) : 8.0f;
    const float t = static_cast<float>(time);
    const float u = std::clamp(t / length, 0.0f, 1.0f);
    if (cameraRig) {
        // A slow arc from far out past the line-up, ending near the resting view.
        const float angle = (1.0f - u) * 1.9f;
        const float radius = 60.0f - 40.0f * Smooth(0.0f, 1.0f, u);
        const Vec3 centre{0.0f, -2.0f, 16.0f};
        const Vec3 far{centre.x + std::sin(angle) * radius, 8.0f - 5.0f * u,
                       centre.z - std::cos(angle) * radius};
        // Over the last fifth the arc blends into the resting pose, so a film that runs to its end
        // finishes without a jump.
        const float settle = Smooth(0.8f, 1.0f, u);
        cameraRig->SetPosition(far + (restPosition - far) * settle);
        cameraRig->LookAt(centre + (restLookAt - centre) * settle);
    }
    if (title) title->color.w = Window(0.05f * length, 0.95f * length, 0.12f * length, t);
    const std::size_t n = captions.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (!captions[i]) continue;
        // With three captions in 9 seconds a share is 0.7 * 9 / 3 = 2.1 seconds: 1.8 to 3.9, 3.9
        // to 6.0 and 6.0 to 8.1.
        const float from =
            0.2f * length + 0.7f * length * static_cast<float>(i) / static_cast<float>(n);
        const float to =
            0.2f * length + 0.7f * length * static_cast<float>(i + 1) / static_cast<float>(n);
        captions[i]->color.w = Window(from, to, 0.06f * length, t);
    }
}

}  // namespace orv
