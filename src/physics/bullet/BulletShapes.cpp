/*
 * Turns a collider's shape description and world scale into a Bullet shape, with radii and box
 * half extents made positive and kept at or above kMinShapeDimension.
 */
#include "physics/bullet/BulletShapes.hpp"

#include <algorithm>
#include <cmath>

namespace orv::detail {

namespace {
float Dim(float v) {
    return std::max(std::isfinite(v) ? std::fabs(v) : 0.0f, kMinShapeDimension);
}
}  // namespace

std::unique_ptr<btCollisionShape> MakeBulletShape(const ColliderShape& shape, Vec3 scale) {
    // A mirrored (negative) scale gives the same size as a positive one.
    const Vec3 s = glm::abs(scale);
    switch (shape.kind) {
        case ColliderKind::Sphere:
            return std::make_unique<btSphereShape>(Dim(shape.radius * std::max({s.x, s.y, s.z})));
        case ColliderKind::Box: {
            const Vec3 half{Dim(shape.size.x * s.x * 0.5f), Dim(shape.size.y * s.y * 0.5f),
                            Dim(shape.size.z * s.z * 0.5f)};
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            // The margin lies inside the box; keep it smaller than thin boxes.
            box->setMargin(std::min(0.04f, 0.25f * std::min({half.x, half.y, half.z})));
            return box;
        }
        case ColliderKind::Capsule: {
            const int axis = std::clamp(shape.direction, 0, 2);
            const float along = s[axis];
            const float across = std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]);
            const float radius = Dim(shape.radius * across);
            // Bullet wants the length without the caps: height 2 with radius 0.5 gives 1, and a
            // height below the diameter gives 0, which is a sphere. ShapeDistance works from the
            // same numbers, so the two must change together.
            const float cylinder = std::max(0.0f, Dim(shape.height * along) - 2.0f * radius);
            if (axis == 0) return std::make_unique<btCapsuleShapeX>(radius, cylinder);
            if (axis == 2) return std::make_unique<btCapsuleShapeZ>(radius, cylinder);
            return std::make_unique<btCapsuleShape>(radius, cylinder);
        }
    }
    // A kind outside the three cases still yields a valid, tiny shape instead of null.
    return std::make_unique<btSphereShape>(kMinShapeDimension);
}

}  // namespace orv::detail
