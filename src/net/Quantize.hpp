#pragma once
// Compact encodings of poses: positions on a 1/128-unit grid within ±8192 units, velocities
// on a 1/512 grid within ±2048 units/s, and rotations as "smallest three" (the largest
// quaternion component is dropped and rebuilt; the other three take 10 bits each).
#include <cmath>
#include <cstdint>

#include "core/Math.hpp"
#include "net/Stream.hpp"

namespace orv::net {

inline constexpr float kPositionScale = 128.0f;
inline constexpr std::int32_t kPositionLimit = (1 << 20) - 1;  // 21 bits signed
// Fine enough that extrapolating a sample stays within a twentieth of a unit for ~30 s.
inline constexpr float kVelocityScale = 512.0f;
inline constexpr std::int32_t kVelocityLimit = (1 << 20) - 1;  // 21 bits signed
inline constexpr int kRotationBits = 10;

inline std::int32_t QuantizeScalar(float v, float scale, std::int32_t limit) {
    if (!std::isfinite(v)) return 0;
    const float q = std::round(v * scale);
    if (q > static_cast<float>(limit)) return limit;
    if (q < static_cast<float>(-limit)) return -limit;
    return static_cast<std::int32_t>(q);
}

template <class S>
bool SerializeQuantizedVec3(S& s, Vec3& v, float scale, std::int32_t limit) {
    for (int i = 0; i < 3; ++i) {
        std::int32_t q = S::kIsWriting ? QuantizeScalar(v[i], scale, limit) : 0;
        if (!s.Int(q, -limit, limit)) return false;
        v[i] = static_cast<float>(q) / scale;
    }
    return true;
}

template <class S>
bool SerializeRotation(S& s, Quat& q) {
    constexpr float kMax = 0.70710678f;
    constexpr std::int32_t kSteps = (1 << kRotationBits) - 1;
    if constexpr (S::kIsWriting) {
        Quat n = glm::normalize(q);
        float c[4] = {n.w, n.x, n.y, n.z};
        int largest = 0;
        for (int i = 1; i < 4; ++i)
            if (std::abs(c[i]) > std::abs(c[largest])) largest = i;
        const float sign = c[largest] < 0 ? -1.0f : 1.0f;
        if (!s.Bits(static_cast<std::uint64_t>(largest), 2)) return false;
        for (int i = 0; i < 4; ++i) {
            if (i == largest) continue;
            const float unit = (c[i] * sign + kMax) / (2 * kMax);
            std::int32_t v =
                static_cast<std::int32_t>(std::lround(std::clamp(unit, 0.0f, 1.0f) * kSteps));
            if (!s.Int(v, 0, kSteps)) return false;
        }
        return true;
    } else {
        std::uint64_t largest;
        if (!s.Bits(largest, 2)) return false;
        float c[4] = {};
        float sum = 0.0f;
        for (int i = 0; i < 4; ++i) {
            if (i == static_cast<int>(largest)) continue;
            std::int32_t v;
            if (!s.Int(v, 0, kSteps)) return false;
            c[i] = static_cast<float>(v) / kSteps * (2 * kMax) - kMax;
            sum += c[i] * c[i];
        }
        c[largest] = std::sqrt(std::max(0.0f, 1.0f - sum));
        q = glm::normalize(Quat(c[0], c[1], c[2], c[3]));
        return true;
    }
}

}  // namespace orv::net
