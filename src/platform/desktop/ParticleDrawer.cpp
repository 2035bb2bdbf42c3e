/*
 * Works out, from elapsed time alone, which particles of each playing effect are alive, and draws
 * them as one batch. Particle k is born at k / rate seconds; its hash fixes direction, speed and
 * size, so it follows the same path whichever frame asks. Positions go to the batch in view space,
 * and the per-effect and total caps bound the work.
 */
#include "platform/desktop/ParticleDrawer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/render/ParticleEffect.hpp"

namespace orv {

namespace {
std::uint64_t Mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// Takes 16 bits as 0 to 1, both ends included. Shifts 0, 16, 32 and 48 read separate parts of one
// hash.
float UnitFrom(std::uint64_t h, int shift) {
    return static_cast<float>((h >> shift) & 0xFFFF) / 65535.0f;
}
}  // namespace

bool ParticleDrawer::Init(Log& log) {
    return sprites_.Init(log);
}

int ParticleDrawer::Draw(Scene& scene, const CameraView& view) {
    sprites_.Clear();
    if (!view.valid) return 0;
    int count = 0;
    for (ParticleEffect* fx : scene.FindObjectsOfType<ParticleEffect>()) {
        if (!fx->isPlaying() || fx->emissionRate <= 0.0f || fx->startLifetime <= 0.0f) continue;
        const float e = fx->elapsed();
        const float rate = fx->emissionRate, life = fx->startLifetime;
        // A one-shot effect stops emitting at its duration, but particles already born live out
        // their time.
        const float lastEmit = fx->loop ? e : std::min(e, fx->duration);
        // Indices still alive: at elapsed 3 with life 2 and rate 10 they run from 10 to 30. The
        // cap below keeps the newest.
        long long first = static_cast<long long>(std::ceil(std::max(0.0f, e - life) * rate));
        const long long last = static_cast<long long>(std::floor(lastEmit * rate));
        first = std::max(first, last - kMaxPerEffect + 1);
        const Vec3 origin = fx->transform().renderPosition();
        // Gives a uniform scale back unchanged: (2, 2, 2) has length 3.46, and divided by 1.73
        // that is 2.
        const float scale = glm::length(fx->transform().lossyScale()) / std::sqrt(3.0f);
        for (long long k = std::max(0LL, first); k <= last; ++k) {
            if (count >= kMaxTotal) break;
            const float age = e - static_cast<float>(k) / rate;
            if (age < 0.0f || age > life) continue;
            const std::uint64_t h =
                Mix64(fx->serial() * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(k));
            // An even z with an even angle spreads directions evenly over the sphere.
            const float z = UnitFrom(h, 0) * 2.0f - 1.0f, phi = UnitFrom(h, 16) * 6.2831853f;
            const float rxy = std::sqrt(std::max(0.0f, 1.0f - z * z));
            const Vec3 dir{rxy * std::cos(phi), rxy * std::sin(phi), z};
            const float speed = fx->startSpeed * (0.45f + 0.55f * UnitFrom(h, 32));
            const float t = age / life;
            const float size =
                fx->startSize * scale * (0.6f + 0.9f * t) * (0.7f + 0.6f * UnitFrom(h, 48));
            Vec4 c = fx->startColor;
            c = Vec4(glm::mix(Vec3(c), Vec3(c) * Vec3(1.0f, 0.45f, 0.3f), t),
                     c.a * std::pow(1.0f - t, 1.4f));
            const Vec3 at = Vec3(view.view * glm::vec4(origin + dir * speed * age * scale, 1.0f));
            if (at.z + size <= 0.0f) continue;  // behind the camera
            const float half = size * 0.5f;
            // In view space the x and y axes already face the camera, so the sprite's half-extents
            // need no rotation.
            sprites_.Add(at, Vec2(half, 0.0f), Vec2(0.0f, half), c);
            ++count;
        }
    }
    sprites_.Draw(view.projection, SpriteBatch::Shape::Puff);
    return count;
}

}  // namespace orv
