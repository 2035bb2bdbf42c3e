/*
 * Pushes a rigid body forward while Space is held and traces its motion to the console. Start
 * caches the body that the later steps use. FixedUpdate checks state authority before reading
 * input, while ApplyForce makes no such check and leaves it to its caller.
 */
#include "game/util/Spaceship.hpp"

#include <string>

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/input/Input.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

std::string VectorText(Vec3 v) {
    return "(" + FormatGeneral(v.x) + ", " + FormatGeneral(v.y) + ", " + FormatGeneral(v.z) + ")";
}

void Spaceship::Start() {
    rb = GetComponent<Rigidbody>();
    if (!rb) {
        runtime().log().Error("[Spaceship] " + gameObject().name() + " has no Rigidbody.");
        return;
    }
    rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
}

void Spaceship::FixedUpdate(float /*dt*/) {
    if (!HasStateAuthority()) return;
    if (runtime().input().GetKey(Key::Space)) ApplyForce(transform().forward(), forceMagnitude);
    // Logged with or without a push; a ship without a body logs no motion.
    if (Rigidbody* body = rb.Get()) {
        runtime().log().Console("Position: " + VectorText(transform().position()) +
                                ", Velocity: " + VectorText(body->velocity()));
    }
}

void Spaceship::ApplyForce(Vec3 direction, float magnitude) {
    Rigidbody* body = rb.Get();
    if (!body) {
        runtime().log().Error("[Spaceship] No Rigidbody assigned; no force can be applied.");
        return;
    }
    // With the default magnitude of 10 and a forward of (0, 0, 1) this is (0, 0, 10), which adds
    // 10 units per second for each second held.
    const Vec3 force = direction * magnitude;
    body->AddForce(force, ForceMode::Acceleration);
    runtime().log().Console("Applied Force: " + VectorText(force) +
                            ", New Velocity: " + VectorText(body->velocity()));
}

}  // namespace orv
