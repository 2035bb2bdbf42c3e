/*
 * Computes a collider's world bounds on demand, finds the body it moves with, and joins or leaves
 * the scene's physics world as the component is enabled or disabled. Bounds come from the shape
 * and the current transform, not from the physics world, so they also work while disabled.
 */
#include "physics/Collider.hpp"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "physics/PhysicsWorld.hpp"
#include "physics/Rigidbody.hpp"
#include "physics/bullet/BulletShapes.hpp"
#include "physics/bullet/PhysicsWorldImpl.hpp"

namespace orv {

namespace {
// Negative sizes count by magnitude and non-finite ones as zero, then the minimum applies, so no
// extent is ever zero or NaN.
float Dim(float v) {
    return std::max(std::isfinite(v) ? std::fabs(v) : 0.0f, detail::kMinShapeDimension);
}
}  // namespace

Bounds Collider::bounds() const {
    const ColliderShape s = shape();
    const Transform& t = transform();
    const Vec3 scale = glm::abs(t.lossyScale());
    const glm::mat3 r = glm::mat3_cast(t.rotation());
    glm::mat3 absR;
    // Absolute rotation columns turn local half sizes into world extents: a box with half sizes 1
    // and 1 turned 45° reaches 0.707 + 0.707 = 1.414.
    for (int c = 0; c < 3; ++c) absR[c] = glm::abs(r[c]);
    Bounds b;
    b.center = t.TransformPoint(s.center);
    switch (s.kind) {
        case ColliderKind::Sphere:
            b.extents = Vec3(Dim(s.radius * std::max({scale.x, scale.y, scale.z})));
            break;
        case ColliderKind::Box:
            b.extents = absR * Vec3(Dim(s.size.x * scale.x * 0.5f), Dim(s.size.y * scale.y * 0.5f),
                                    Dim(s.size.z * scale.z * 0.5f));
            break;
        case ColliderKind::Capsule: {
            const int axis = std::clamp(s.direction, 0, 2);
            const float radius =
                Dim(s.radius * std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]));
            // Height 2 and radius 0.5 leave a half segment of 0.5; a height below twice the radius
            // leaves 0, a sphere.
            const float halfSegment = std::max(0.0f, Dim(s.height * scale[axis]) * 0.5f - radius);
            b.extents = absR[axis] * halfSegment + Vec3(radius);
            break;
        }
    }
    return b;
}

Rigidbody* Collider::attachedRigidbody() const {
    if (!proxy_) return nullptr;
    // The stored link is used only once resolved with no new resolve pending; until then the owner
    // is looked up afresh.
    if (proxy_->resolved && !proxy_->resolvePending)
        return detail::PhysicsWorldImpl::BodyOf(*proxy_);
    return detail::PhysicsWorldImpl::OwningBody(*this);
}

void Collider::OnEnable() {
    PhysicsWorld::Of(scene()).impl_->RegisterCollider(*this);
}

void Collider::OnDisable() {
    // Find, unlike Of, does not create a world just to leave it.
    if (PhysicsWorld* w = PhysicsWorld::Find(scene())) w->impl_->UnregisterCollider(*this);
}

}  // namespace orv
