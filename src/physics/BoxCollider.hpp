#pragma once
#include "physics/Collider.hpp"

namespace orv {

/// A box of edge lengths `size`, scaled per axis by the object's world scale.
class BoxCollider : public Collider {
public:
    Vec3 size{1.0f};

    BoxCollider() = default;
    explicit BoxCollider(Vec3 s) : size(s) {}

    ColliderShape shape() const override {
        return {.kind = ColliderKind::Box, .center = center, .size = size, .isTrigger = isTrigger};
    }
};

}  // namespace orv
