#pragma once
#include "core/Math.hpp"

namespace orv {

enum class ColliderKind { Sphere, Box, Capsule };

/// The geometry a collider asks for, in its object's local space (before the object's scale).
struct ColliderShape {
    ColliderKind kind = ColliderKind::Sphere;
    Vec3 center{0.0f};
    float radius = 0.5f;  ///< sphere and capsule
    Vec3 size{1.0f};      ///< box: full edge lengths
    float height = 2.0f;  ///< capsule: end to end, caps included
    int direction = 1;    ///< capsule axis: 0 = X, 1 = Y, 2 = Z
    bool isTrigger = false;

    friend bool operator==(const ColliderShape&, const ColliderShape&) = default;
};

}  // namespace orv
