#include "platform/desktop/ParticleDrawer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/render/ParticleEffect.hpp"

namespace orv {

namespace {
const char* kVs = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uRight;
uniform vec3 uUp;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vec3 p = iPosSize.xyz + (uRight * aCorner.x + uUp * aCorner.y) * iPosSize.w;
    gl_Position = uViewProj * vec4(p, 1.0);
    vCorner = aCorner;
    vColor = iColor;
})";
const char* kFs = R"(
in vec2 vCorner;
in vec4 vColor;
out vec4 outColor;
void main() {
    float r2 = dot(vCorner, vCorner) * 4.0;
    if (r2 > 1.0) discard;
    float a = exp(-r2 * 3.0) * vColor.a * 0.6;
    outColor = vec4(vColor.rgb * a, a);
})";

std::uint64_t Mix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
float UnitFrom(std::uint64_t h, int shift) {
    return static_cast<float>((h >> shift) & 0xFFFF) / 65535.0f;
}
}  // namespace

ParticleDrawer::~ParticleDrawer() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (quadVbo_) glDeleteBuffers(1, &quadVbo_);
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
}

bool ParticleDrawer::Init(Log& log) {
    if (!program_.Build(log, "particles", kVs, kFs)) return false;
    const float quad[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f,  0.5f,
                          -0.5f, -0.5f, 0.5f, 0.5f,  -0.5f, 0.5f};
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &quadVbo_);
    glGenBuffers(1, &instanceVbo_);
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(Particle), nullptr);
    glVertexAttribDivisor(1, 1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(Particle),
                          reinterpret_cast<void*>(sizeof(Vec4)));
    glVertexAttribDivisor(2, 1);
    glBindVertexArray(0);
    return true;
}

int ParticleDrawer::Draw(Scene& scene, const CameraView& view) {
    particles_.clear();
    for (ParticleEffect* fx : scene.FindObjectsOfType<ParticleEffect>()) {
        if (!fx->isPlaying() || fx->emissionRate <= 0.0f || fx->startLifetime <= 0.0f) continue;
        const float e = fx->elapsed();
        const float rate = fx->emissionRate, life = fx->startLifetime;
        const float lastEmit = fx->loop ? e : std::min(e, fx->duration);
        long long first = static_cast<long long>(std::ceil(std::max(0.0f, e - life) * rate));
        const long long last = static_cast<long long>(std::floor(lastEmit * rate));
        first = std::max(first, last - kMaxPerEffect + 1);
        const Vec3 origin = fx->transform().renderPosition();
        const float scale = glm::length(fx->transform().lossyScale()) / std::sqrt(3.0f);
        for (long long k = std::max(0LL, first); k <= last; ++k) {
            if (static_cast<int>(particles_.size()) >= kMaxTotal) break;
            const float age = e - static_cast<float>(k) / rate;
            if (age < 0.0f || age > life) continue;
            const std::uint64_t h =
                Mix64(fx->serial() * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(k));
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
            particles_.push_back({Vec4(origin + dir * speed * age * scale, size), c});
        }
    }
    if (particles_.empty() || !view.valid) return 0;
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particles_.size() * sizeof(Particle)),
                 particles_.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    program_.Use();
    program_.Set("uViewProj", view.viewProjection);
    program_.Set("uRight", view.right);
    program_.Set("uUp", view.up);
    glBindVertexArray(vao_);
    glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(particles_.size()));
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    return static_cast<int>(particles_.size());
}

}  // namespace orv
