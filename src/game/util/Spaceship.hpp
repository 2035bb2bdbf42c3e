#pragma once
// A force-driven test ship: while Space is held it accelerates along its forward axis, and
// it logs its position and velocity every fixed step (on its state authority only).
#include <string>

#include "core/Math.hpp"
#include "engine/Handle.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class Rigidbody;

class Spaceship final : public NetworkBehaviour {
public:
    Handle<Rigidbody> rb;
    float forceMagnitude = 10.0f;

    void Start() override;
    void FixedUpdate(float dt) override;
    /// Adds `direction` × `magnitude` as a mass-independent acceleration for this step.
    void ApplyForce(Vec3 direction, float magnitude);
};

/// "(x, y, z)" in the general number format, the form the log lines use for vectors.
std::string VectorText(Vec3 v);

}  // namespace orv
