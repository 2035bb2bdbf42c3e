#pragma once
#include "core/Math.hpp"

namespace orv {

/// The matrices and frame of the camera a frame was drawn with (+Z forward, +Y up).
struct CameraView {
    bool valid = false;
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::mat4 viewProjection{1.0f};
    Vec3 position{0.0f};
    Vec3 right{1.0f, 0.0f, 0.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
    Vec3 forward{0.0f, 0.0f, 1.0f};
    float fieldOfView = 60.0f;  ///< vertical, degrees

    /// A world point in window coordinates (top-left origin) of a `size` window; false when
    /// the point is behind the camera. `depth` receives the distance along the view axis.
    bool Project(Vec3 world, Vec2 size, Vec2& out, float& depth) const {
        const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
        if (clip.w <= 1e-4f) return false;
        const Vec3 ndc = Vec3(clip) / clip.w;
        out = {(ndc.x * 0.5f + 0.5f) * size.x, (0.5f - ndc.y * 0.5f) * size.y};
        depth = clip.w;
        return true;
    }
};

}  // namespace orv
