#pragma once
#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

class Scene;

/// A viewpoint. The main camera is the enabled camera on an active object tagged
/// "MainCamera", else the enabled one with the highest depth (earliest made on ties).
class Camera final : public Component {
public:
    float fieldOfView = 60.0f;  ///< vertical, degrees
    float nearClip = 0.1f;
    float farClip = 5000.0f;
    float depth = 0.0f;
    Vec4 clearColor{0.01f, 0.01f, 0.03f, 1.0f};

    /// The scene's main camera, or null.
    static Camera* Main(const Scene& scene);
};

}  // namespace orv
