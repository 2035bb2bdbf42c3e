#pragma once
// Conversions between our math types and Bullet's, and Bullet shapes built from a collider's
// description. Internal to the physics library.
#include <btBulletDynamicsCommon.h>

#include <memory>

#include "core/Math.hpp"
#include "physics/ColliderShape.hpp"

namespace orv::detail {

inline btVector3 ToBt(Vec3 v) {
    return {v.x, v.y, v.z};
}
inline Vec3 FromBt(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
inline btQuaternion ToBt(Quat q) {
    return {q.x, q.y, q.z, q.w};
}
inline Quat FromBt(const btQuaternion& q) {
    return Quat(q.w(), q.x(), q.y(), q.z());
}
inline btTransform ToBt(Vec3 p, Quat q) {
    return btTransform(ToBt(q), ToBt(p));
}

/// Smallest dimension a shape is given, so bad template values never make a degenerate shape.
inline constexpr float kMinShapeDimension = 1e-3f;

/// A Bullet shape for `shape` at world scale `scale` (its centre offset is not applied).
std::unique_ptr<btCollisionShape> MakeBulletShape(const ColliderShape& shape, Vec3 scale);

}  // namespace orv::detail
