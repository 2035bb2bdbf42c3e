#pragma once
// Spins its object at a constant rate about its own axes.
#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

class RotateObject final : public Component {
public:
    /// Degrees per second about the object's own x, y and z axes.
    Vec3 rotationSpeed{10.0f, 20.0f, 5.0f};

    void Update(float dt) override;
};

}  // namespace orv
