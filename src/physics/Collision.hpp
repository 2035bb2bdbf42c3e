#pragma once
#include "core/Math.hpp"

namespace orv {

class Collider;
class GameObject;
class Rigidbody;
class Transform;

/// What a receiver of OnCollisionEnter learns about the contact. "Other" is the far side.
struct Collision {
    Collider* collider = nullptr;    ///< the other collider
    Rigidbody* rigidbody = nullptr;  ///< the other collider's body; null when it is static
    Vec3 point{0.0f};                ///< deepest contact point, world space
    Vec3 normal{0.0f};               ///< unit normal pointing from the other shape towards ours
    float separation = 0.0f;         ///< signed distance at the point (negative: penetrating)
    /// Our body's velocity minus the other's, at the moment the contact was found.
    Vec3 relativeVelocity{0.0f};

    /// The other body's object, or the other collider's object when that has no body.
    GameObject& gameObject() const;
    Transform& transform() const;
};

}  // namespace orv
