#pragma once
#include "physics/Collider.hpp"

namespace orv {

/// A capsule along local X, Y or Z (`direction` 0, 1, 2); `height` includes both caps.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;
    int direction = 1;

    CapsuleCollider() = default;
    CapsuleCollider(float r, float h, int dir = 1) : radius(r), height(h), direction(dir) {}

    ColliderShape shape() const override {
        return {.kind = ColliderKind::Capsule,
                .center = center,
                .radius = radius,
                .height = height,
                .direction = direction,
                .isTrigger = isTrigger};
    }
};

}  // namespace orv
