#pragma once
// Base of the contact shapes. A collider moves with the nearest Rigidbody on its object or an
// ancestor; without one it is static. Triggers report enter and exit but never push anything.
#include "core/Math.hpp"
#include "engine/Component.hpp"
#include "physics/Bounds.hpp"
#include "physics/ColliderShape.hpp"

namespace orv {

class Rigidbody;
class PhysicsWorld;

namespace detail {
struct ColliderProxy;
struct PhysicsWorldImpl;
}  // namespace detail

class Collider : public Component {
public:
    /// Offset of the shape from the object's origin, in the object's local space.
    Vec3 center{0.0f};
    /// Reports enter/exit to both objects instead of colliding.
    bool isTrigger = false;

    /// The local geometry this collider asks for (read by the physics world every step).
    virtual ColliderShape shape() const = 0;
    /// World-space axis-aligned bounds of the shape as the object stands now.
    Bounds bounds() const;
    /// The body this collider moves with, or null when static or not in a world.
    Rigidbody* attachedRigidbody() const;

    void OnEnable() final;
    void OnDisable() final;

private:
    friend struct detail::PhysicsWorldImpl;
    detail::ColliderProxy* proxy_ = nullptr;
};

}  // namespace orv
