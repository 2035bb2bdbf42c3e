/*
 * Holds what game code asks of a body until the physics world takes it in. Setters and AddForce
 * store values and flags here, then list the body through Touch; position and rotation go straight
 * to the transform instead. Out of the world the same fields simply keep the values, and reads
 * fall back to them.
 */
#include "physics/Rigidbody.hpp"

#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "physics/PhysicsWorld.hpp"
#include "physics/bullet/PhysicsWorldImpl.hpp"

namespace orv {

namespace {
bool Finite(Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

// The `touched` flag keeps a body from being listed twice however many writes it gets. Without a
// proxy there is no list to join, so the written values just stay in the fields.
void Rigidbody::Touch() {
    if (!proxy_ || proxy_->touched) return;
    proxy_->touched = true;
    proxy_->world->touched.push_back(proxy_);
}

Vec3 Rigidbody::velocity() const {
    // A write not yet taken in wins over the world's value, so a read straight after SetVelocity
    // returns what was set.
    return proxy_ && !velocityWritten_ ? proxy_->velocity : velocity_;
}

Vec3 Rigidbody::angularVelocity() const {
    return proxy_ && !angularVelocityWritten_ ? proxy_->angularVelocity : angularVelocity_;
}

void Rigidbody::SetVelocity(Vec3 v) {
    // Non-finite input is dropped whole, leaving the earlier velocity and its flag as they were.
    if (!Finite(v)) return;
    velocity_ = v;
    velocityWritten_ = true;
    Touch();
}

void Rigidbody::SetAngularVelocity(Vec3 w) {
    if (!Finite(w)) return;
    angularVelocity_ = w;
    angularVelocityWritten_ = true;
    Touch();
}

void Rigidbody::SetContinuous(bool continuous) {
    if (continuous == continuous_) return;
    continuous_ = continuous;
    settingsChanged_ = true;
    Touch();
}

void Rigidbody::SetBallistic(bool ballistic) {
    if (ballistic == ballistic_) return;
    // A body changes kind by leaving the world and joining it again.
    PhysicsWorld* world = proxy_ ? PhysicsWorld::Find(scene()) : nullptr;
    // The flag must change between the two calls, so that leaving still sees the old kind and
    // joining sees the new one. Outside a world only the flag changes.
    if (world) world->impl_->UnregisterBody(*this);
    ballistic_ = ballistic;
    if (world) world->impl_->RegisterBody(*this);
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
    if (!Finite(force)) return;
    switch (mode) {
        case ForceMode::Force:
            // Divided by the mass at the time of the call, so a later SetMass does not rescale
            // what is queued. With mass 2, a force of 10 adds 5 per second, while an impulse of 10
            // adds 5 outright.
            pendingAcceleration_ += force / mass_;
            break;
        case ForceMode::Acceleration:
            pendingAcceleration_ += force;
            break;
        case ForceMode::Impulse:
            pendingVelocityChange_ += force / mass_;
            break;
        case ForceMode::VelocityChange:
            pendingVelocityChange_ += force;
            break;
    }
    Touch();
}

Vec3 Rigidbody::position() const {
    return transform().position();
}
Quat Rigidbody::rotation() const {
    return transform().rotation();
}
void Rigidbody::SetPosition(Vec3 p) {
    transform().SetPosition(p);
}
void Rigidbody::SetRotation(Quat q) {
    transform().SetRotation(q);
}

void Rigidbody::SetMass(float mass) {
    // The negated test also rejects NaN, which keeps the divisor in AddForce positive and finite.
    if (!(mass > 0.0f) || !std::isfinite(mass) || mass == mass_) return;
    mass_ = mass;
    settingsChanged_ = true;
    Touch();
}

void Rigidbody::SetKinematic(bool kinematic) {
    if (kinematic == kinematic_) return;
    kinematic_ = kinematic;
    settingsChanged_ = true;
    Touch();
}

void Rigidbody::SetDamping(float linear, float angular) {
    // Unlike the other setters, a non-finite value is not ignored but sets that damping to 0.
    auto clamp01 = [](float v) { return std::isfinite(v) ? Clamp01(v) : 0.0f; };
    linearDamping_ = clamp01(linear);
    angularDamping_ = clamp01(angular);
    settingsChanged_ = true;
    Touch();
}

void Rigidbody::OnEnable() {
    PhysicsWorld::Of(scene()).impl_->RegisterBody(*this);
}

void Rigidbody::OnDisable() {
    if (PhysicsWorld* w = PhysicsWorld::Find(scene())) w->impl_->UnregisterBody(*this);
}

}  // namespace orv
