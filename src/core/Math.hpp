#pragma once
// Vector and rotation types. Conventions: +X right, +Y up, +Z forward (left-handed, as the
// game's content is authored); Euler angles in degrees, applied roll (Z), then pitch (X),
// then yaw (Y).
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace orv {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;

inline constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};
inline constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
inline constexpr Vec3 kRight{1.0f, 0.0f, 0.0f};

/// Identity rotation.
inline Quat QuatIdentity() {
    return Quat(1.0f, 0.0f, 0.0f, 0.0f);
}

/// Rotation from Euler degrees (pitch about X, yaw about Y, roll about Z); roll applies first.
Quat Euler(float pitchDeg, float yawDeg, float rollDeg);
inline Quat Euler(Vec3 deg) {
    return Euler(deg.x, deg.y, deg.z);
}

/// Euler degrees (pitch, yaw, roll) of a rotation, each in [0, 360).
Vec3 EulerAngles(Quat q);

/// Rotation by `angleDeg` degrees about `axis`.
Quat AngleAxis(float angleDeg, Vec3 axis);

/// Rotation whose +Z points along `forward` and whose +Y leans towards `up`.
/// A zero `forward` gives the identity.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);

/// Spherical interpolation, t clamped to [0, 1], along the shorter arc.
Quat Slerp(Quat a, Quat b, float t);

/// Linear interpolation of vectors, t clamped to [0, 1].
Vec3 Lerp(Vec3 a, Vec3 b, float t);

/// Linear interpolation of floats, t clamped to [0, 1].
float Lerp(float a, float b, float t);

/// Angle between two rotations in degrees.
float AngleBetween(Quat a, Quat b);

/// Critically damped spring towards `target` (no speed limit): returns the new value and
/// updates `velocity`. A `smoothTime` below 0.0001 counts as 0.0001.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt);

float Clamp(float v, float lo, float hi);
float Clamp01(float v);
float Distance(Vec3 a, Vec3 b);
float Magnitude(Vec3 v);
Vec3 Normalized(Vec3 v);  ///< zero stays zero

}  // namespace orv
