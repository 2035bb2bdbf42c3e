#pragma once
#include "physics/Collider.hpp"

namespace orv {

/// A sphere of `radius`, scaled by the largest axis of the object's world scale.
class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    SphereCollider() = default;
    explicit SphereCollider(float r) : radius(r) {}

    ColliderShape shape() const override {
        return {.kind = ColliderKind::Sphere,
                .center = center,
                .radius = radius,
                .isTrigger = isTrigger};
    }
};

}  // namespace orv
