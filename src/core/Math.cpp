/*
 * Rotation, interpolation and vector helpers over GLM, taking and returning degrees while
 * computing in radians. Euler and EulerAngles are inverses built on one rotation order, so a
 * change to either needs the same change in the other. The interpolations clamp t and never
 * extrapolate.
 */
#include "core/Math.hpp"

#include <algorithm>
#include <cmath>

namespace orv {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;

// fmod keeps the sign, so -90 stays -90 and becomes 270 by the added turn.
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0.0f) r += 360.0f;
    // A tiny negative angle plus 360 rounds to exactly 360, which is outside the range.
    if (r >= 360.0f) r = 0.0f;
    return r;
}
}  // namespace

// The axis need not be unit length but must not be zero, as normalizing divides by its length.
Quat AngleAxis(float angleDeg, Vec3 axis) {
    return glm::angleAxis(angleDeg * kDegToRad, glm::normalize(axis));
}

Quat Euler(float pitchDeg, float yawDeg, float rollDeg) {
    return AngleAxis(yawDeg, kUp) * AngleAxis(pitchDeg, kRight) * AngleAxis(rollDeg, kForward);
}

Vec3 EulerAngles(Quat q) {
    // Inverse of Euler(): q = Ry * Rx * Rz.
    q = glm::normalize(q);
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    float sinPitch = 2.0f * (w * x - y * z);
    // Rounding can push the value just past 1, where asin gives NaN.
    sinPitch = std::clamp(sinPitch, -1.0f, 1.0f);
    float pitch, yaw, roll;
    // Near straight up or down, yaw and roll turn about the same line and cannot be told apart, so
    // yaw takes the whole turn. Euler(90, 30, 10) comes back as (90, 20, 0).
    if (std::abs(sinPitch) > 0.99999f) {
        pitch = std::copysign(90.0f, sinPitch);
        yaw = std::atan2(-2.0f * (x * z - w * y), 1.0f - 2.0f * (y * y + z * z)) * kRadToDeg;
        roll = 0.0f;
    } else {
        pitch = std::asin(sinPitch) * kRadToDeg;
        yaw = std::atan2(2.0f * (x * z + w * y), 1.0f - 2.0f * (x * x + y * y)) * kRadToDeg;
        roll = std::atan2(2.0f * (x * y + w * z), 1.0f - 2.0f * (x * x + z * z)) * kRadToDeg;
    }
    return {Wrap360(pitch), Wrap360(yaw), Wrap360(roll)};
}

Quat LookRotation(Vec3 forward, Vec3 up) {
    if (glm::dot(forward, forward) < 1e-12f) return QuatIdentity();
    Vec3 f = glm::normalize(forward);
    Vec3 r = glm::cross(up, f);
    if (glm::dot(r, r) < 1e-12f) {
        // forward is parallel to up: pick any perpendicular right axis.
        r = glm::cross(std::abs(f.y) < 0.9f ? kUp : kRight, f);
    }
    r = glm::normalize(r);
    // The order matters: cross(r, f) would give a mirrored basis, which no quaternion can
    // represent.
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

Quat Slerp(Quat a, Quat b, float t) {
    return glm::slerp(a, b, Clamp01(t));
}

Vec3 Lerp(Vec3 a, Vec3 b, float t) {
    return a + (b - a) * Clamp01(t);
}

float Lerp(float a, float b, float t) {
    return a + (b - a) * Clamp01(t);
}

float AngleBetween(Quat a, Quat b) {
    // q and -q are the same rotation, hence the abs; the min keeps rounding from taking acos out
    // of its domain.
    float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return 2.0f * std::acos(d) * kRadToDeg;
}

float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    const float s = std::max(smoothTime, 0.0001f);
    const float omega = 2.0f / s;
    const float x = omega * dt;
    // Approximates exp(-x) without calling it: x = 1 gives 1 / 2.715, about 0.368.
    const float k = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    const float change = current - target;
    const float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * k;
    float result = target + (change + temp) * k;
    // Never overshoot the target.
    if ((target - current > 0.0f) == (result > target)) {
        result = target;
        // A leftover speed would carry the next call past the target.
        velocity = 0.0f;
    }
    return result;
}

float Clamp(float v, float lo, float hi) {
    // If lo is above hi, the result is hi.
    return std::min(std::max(v, lo), hi);
}
float Clamp01(float v) {
    return Clamp(v, 0.0f, 1.0f);
}
float Distance(Vec3 a, Vec3 b) {
    return glm::length(a - b);
}
float Magnitude(Vec3 v) {
    return glm::length(v);
}
Vec3 Normalized(Vec3 v) {
    float l = glm::length(v);
    return l > 1e-9f ? v / l : Vec3(0.0f);
}

}  // namespace orv
