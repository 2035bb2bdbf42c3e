#include "platform/desktop/SceneRenderer.hpp"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "core/Log.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/render/Camera.hpp"

namespace orv {

namespace {
const char* kMeshVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aTintGlow;
layout(location = 3) in vec4 iM0;
layout(location = 4) in vec4 iM1;
layout(location = 5) in vec4 iM2;
layout(location = 6) in vec4 iM3;
layout(location = 7) in vec4 iColor;
layout(location = 8) in float aPaint;
uniform mat4 uViewProj;
uniform float uInflate;
out vec3 vWorld;
flat out vec3 vNormal;
out vec4 vColor;
out float vGlow;
void main() {
    mat4 model = mat4(iM0, iM1, iM2, iM3);
    vec4 world = model * vec4(aPos * uInflate, 1.0);
    vWorld = world.xyz;
    vNormal = normalize(mat3(model) * aNormal);
    vColor = vec4(aTintGlow.rgb * mix(vec3(1.0), iColor.rgb, aPaint), iColor.a);
    vGlow = aTintGlow.a;
    gl_Position = uViewProj * world;
})";

// Modes: 0 lit, 1 emissive core, 3 additive effect (emissive glows are sprites).
const char* kMeshFs = R"(
in vec3 vWorld;
flat in vec3 vNormal;
in vec4 vColor;
in float vGlow;
uniform int uMode;
uniform vec3 uCamPos;
uniform vec3 uLightDir;
out vec4 outColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 v = normalize(uCamPos - vWorld);
    float facing = dot(n, v);
    if (facing < 0.0) { n = -n; facing = -facing; }
    if (uMode == 0) {
        float key = max(dot(n, uLightDir), 0.0);
        float fill = max(dot(n, -uLightDir), 0.0) * 0.18;
        float rim = pow(1.0 - facing, 3.0);
        vec3 c = vColor.rgb * (0.2 + key * 1.0 * vec3(1.0, 0.96, 0.9) + fill * vec3(0.5, 0.6, 1.0));
        c += rim * vec3(0.35, 0.55, 1.0) * 0.9;
        c = mix(c, vColor.rgb * 1.5 + 0.15, vGlow);
        outColor = vec4(c, 1.0);
    } else if (uMode == 1) {
        vec3 c = mix(vColor.rgb, vec3(1.0), 0.45 * facing);
        outColor = vec4(c * 1.1, 1.0);
    } else {
        float a = (0.25 + 0.75 * pow(facing, 1.5)) * vColor.a;
        outColor = vec4(vColor.rgb * a, a);
    }
})";

const Vec3 kLightDir = glm::normalize(Vec3(-0.45f, 0.65f, -0.6f));
}  // namespace

SceneRenderer::~SceneRenderer() {
    for (auto& [name, m] : gpuMeshes_) {
        glDeleteVertexArrays(1, &m->vao);
        glDeleteBuffers(1, &m->vbo);
    }
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
}

bool SceneRenderer::Init(Log& log) {
    log_ = &log;
    if (!meshProgram_.Build(log, "mesh", kMeshVs, kMeshFs)) return false;
    if (!backdrop_.Init(log) || !particles_.Init(log) || !glows_.Init(log)) return false;
    glGenBuffers(1, &instanceVbo_);
    return true;
}

SceneRenderer::GpuMesh* SceneRenderer::MeshFor(const MeshLibrary& library,
                                               const std::string& name) {
    MeshRef src = library.Find(name);
    if (!src) src = fallbackLibrary_.Find(name);
    if (!src || src->vertices.empty()) {
        if (std::find(missingReported_.begin(), missingReported_.end(), name) ==
            missingReported_.end()) {
            missingReported_.push_back(name);
            log_->Warning("No mesh named \"" + name + "\"; drawing a cube");
        }
        src = fallbackLibrary_.Find("Cube");
    }
    auto& slot = gpuMeshes_[name];
    if (slot && slot->source == src) return slot.get();
    if (!slot) {
        slot = std::make_unique<GpuMesh>();
        glGenVertexArrays(1, &slot->vao);
        glGenBuffers(1, &slot->vbo);
    }
    slot->source = src;
    std::vector<float> data;
    data.reserve(src->vertices.size() * 11);
    for (const MeshVertex& v : src->vertices) {
        data.insert(data.end(), {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y,
                                 v.normal.z, v.tint.r, v.tint.g, v.tint.b, v.emissive, v.paint});
    }
    slot->vertexCount = static_cast<GLsizei>(src->vertices.size());
    Vec3 lo(src->vertices.front().position), hi(lo);
    for (const MeshVertex& v : src->vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    slot->boxCentre = (lo + hi) * 0.5f;
    slot->boxHalf = (hi - lo) * 0.5f;
    // A spindle (a bolt) glows with pointed ends: near the ends of its long axis it is much
    // thinner than across its middle.
    const Vec3 half = slot->boxHalf;
    slot->longAxis = half.x > half.y ? (half.x > half.z ? 0 : 2) : (half.y > half.z ? 1 : 2);
    const int a = slot->longAxis, b = (a + 1) % 3, c = (a + 2) % 3;
    float endWidth = 0.0f;
    for (const MeshVertex& v : src->vertices) {
        const Vec3 p = v.position - slot->boxCentre;
        if (std::abs(p[a]) > 0.8f * half[a])
            endWidth = std::max({endWidth, std::abs(p[b]), std::abs(p[c])});
    }
    const float width = std::max({half[b], half[c], 1e-6f});
    const bool elongated = half[a] > 2.0f * width;
    slot->taper = elongated && endWidth < 0.45f * width ? 1.0f : 0.0f;
    glBindVertexArray(slot->vao);
    glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    const GLsizei stride = 11 * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(3 * sizeof(float)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(6 * sizeof(float)));
    glEnableVertexAttribArray(8);
    glVertexAttribPointer(8, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(10 * sizeof(float)));
    glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
    for (int i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(3 + i);
        glVertexAttribPointer(3 + i, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<void*>(i * sizeof(Vec4)));
        glVertexAttribDivisor(3 + i, 1);
    }
    glBindVertexArray(0);
    return slot.get();
}

SceneRenderer::GpuMesh* SceneRenderer::MeshAtDistance(const MeshLibrary& library,
                                                      const std::string& name,
                                                      const glm::mat4& model) {
    GpuMesh* near = MeshFor(library, name);
    auto far = farNames_.find(name);
    if (far == farNames_.end()) {
        std::string farName = name + std::string(MeshLibrary::kFarSuffix);
        far =
            farNames_.emplace(name, library.Contains(farName) ? std::move(farName) : std::string())
                .first;
    }
    if (far->second.empty()) return near;
    constexpr float kFarPixels = 28.0f;  // below this projected radius the stand-in looks the same
    const Vec3 centre(model[3]);
    const float depth = glm::dot(centre - view_.position, view_.forward);
    const float radius = near->source->boundingRadius * glm::length(Vec3(model[0]));
    if (depth > 0.0f && radius * pixelsPerUnitAtOne_ / depth < kFarPixels)
        return MeshFor(library, far->second);
    return near;
}

const glm::mat4& SceneRenderer::WorldMatrix(const Transform& t) {
    auto it = matrices_.find(&t);
    if (it != matrices_.end()) return it->second;
    glm::mat4 m;
    if (t.hasRenderPose() || !t.parent()) {
        m = glm::translate(glm::mat4(1.0f), t.renderPosition()) *
            glm::mat4_cast(t.renderRotation()) *
            glm::scale(glm::mat4(1.0f), t.hasRenderPose() ? t.lossyScale() : t.localScale());
    } else {
        m = WorldMatrix(*t.parent()) * glm::translate(glm::mat4(1.0f), t.localPosition()) *
            glm::mat4_cast(t.localRotation()) * glm::scale(glm::mat4(1.0f), t.localScale());
    }
    return matrices_.emplace(&t, m).first->second;
}

void SceneRenderer::DrawBatches(int mode, Material material, float inflate) {
    meshProgram_.Set("uMode", mode);
    meshProgram_.Set("uInflate", inflate);
    for (auto& [key, instances] : batches_) {
        if (key.second != material || instances.empty()) continue;
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)),
                     instances.data(), GL_STREAM_DRAW);
        glBindVertexArray(key.first->vao);
        glDrawArraysInstanced(GL_TRIANGLES, 0, key.first->vertexCount,
                              static_cast<GLsizei>(instances.size()));
        ++stats_.drawCalls;
        stats_.vertices += static_cast<long long>(key.first->vertexCount) *
                           static_cast<long long>(instances.size());
    }
    glBindVertexArray(0);
}

void SceneRenderer::QueueGlows(float inflate, float nearClip) {
    glows_.Clear();
    const glm::mat3 viewRotation(view_.view);
    for (auto& [key, instances] : batches_) {
        if (key.second != Material::Emissive) continue;
        const GpuMesh& mesh = *key.first;
        for (const Instance& inst : instances) {
            const Vec3 centre = Vec3(view_.view * (inst.model * glm::vec4(mesh.boxCentre, 1.0f)));
            Vec3 axes[3];
            float depthReach = 0.0f;
            int longest = mesh.longAxis;
            for (int i = 0; i < 3; ++i) {
                axes[i] = viewRotation * (Vec3(inst.model[i]) * (mesh.boxHalf[i] * inflate));
                depthReach += std::abs(axes[i].z);
                if (glm::dot(Vec2(axes[i]), Vec2(axes[i])) >
                    glm::dot(Vec2(axes[longest]), Vec2(axes[longest])))
                    longest = i;
            }
            if (centre.z + depthReach <= nearClip) continue;  // wholly behind the camera
            // The screen rectangle that holds the box, along its longest projected axis.
            const Vec2 along = Vec2(axes[longest]);
            const float alongLength = glm::length(along);
            const Vec2 u = alongLength > 1e-6f ? along / alongLength : Vec2(1.0f, 0.0f);
            const Vec2 v(-u.y, u.x);
            float halfU = 0.0f, halfV = 0.0f;
            for (const Vec3& a : axes) {
                halfU += std::abs(glm::dot(Vec2(a), u));
                halfV += std::abs(glm::dot(Vec2(a), v));
            }
            // In front of the object's own core, scaled back to the size it has at its centre.
            const float front = std::max(centre.z - depthReach, nearClip * 1.01f);
            const float shrink = centre.z > 0.0f ? front / centre.z : 1.0f;
            // Pointed ends only where the long axis is what the eye sees lengthwise.
            const float taper = longest == mesh.longAxis
                                    ? mesh.taper * std::clamp(halfU / halfV - 1.2f, 0.0f, 1.0f)
                                    : 0.0f;
            glows_.Add(Vec3(Vec2(centre) * shrink, front), u * halfU * shrink, v * halfV * shrink,
                       inst.color, taper);
        }
    }
}

void SceneRenderer::Render(Scene& scene, const MeshLibrary* meshes, int width, int height,
                           float pointScale) {
    stats_ = {};
    view_ = {};
    matrices_.clear();
    glViewport(0, 0, width, height);
    Camera* cam = Camera::Main(scene);
    const Vec4 clear = cam ? cam->clearColor : Vec4(0.01f, 0.01f, 0.03f, 1.0f);
    glClearColor(clear.r, clear.g, clear.b, 1.0f);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!cam || width <= 0 || height <= 0) return;

    const Transform& ct = cam->transform();
    const Vec3 eye = ct.renderPosition();
    const Quat rot = ct.renderRotation();
    view_.valid = true;
    view_.position = eye;
    view_.right = rot * kRight;
    view_.up = rot * kUp;
    view_.forward = rot * kForward;
    view_.fieldOfView = std::clamp(cam->fieldOfView, 1.0f, 179.0f);
    const float nearClip = std::max(cam->nearClip, 1e-3f);
    const float farClip = std::max(cam->farClip, nearClip * 2.0f);
    const glm::mat4 rotationOnly = glm::mat4_cast(glm::inverse(rot));
    view_.view = rotationOnly * glm::translate(glm::mat4(1.0f), -eye);
    view_.projection = glm::perspectiveLH_NO(glm::radians(view_.fieldOfView),
                                             static_cast<float>(width) / static_cast<float>(height),
                                             nearClip, farClip);
    view_.viewProjection = view_.projection * view_.view;

    pixelsPerUnitAtOne_ =
        static_cast<float>(height) * 0.5f / std::tan(glm::radians(view_.fieldOfView) * 0.5f);

    const MeshLibrary& library = meshes ? *meshes : fallbackLibrary_;
    for (auto& [key, list] : batches_) list.clear();
    for (MeshRenderer* mr : scene.FindObjectsOfType<MeshRenderer>()) {
        const glm::mat4 model =
            WorldMatrix(mr->transform()) * glm::scale(glm::mat4(1.0f), mr->scale);
        GpuMesh* gpu = MeshAtDistance(library, mr->mesh, model);
        batches_[{gpu, mr->material}].push_back({model, mr->color});
        ++stats_.objects;
    }

    // Nearest first, so the depth test spares the pixels of what lies behind.
    for (auto& [key, list] : batches_) {
        if (key.second == Material::Additive) continue;
        const Vec3 eyePos = view_.position, ahead = view_.forward;
        std::sort(list.begin(), list.end(), [&](const Instance& a, const Instance& b) {
            return glm::dot(Vec3(a.model[3]) - eyePos, ahead) <
                   glm::dot(Vec3(b.model[3]) - eyePos, ahead);
        });
    }

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Mesh faces wind clockwise on screen when they face the camera (+Z forward world).
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_BLEND);
    meshProgram_.Use();
    meshProgram_.Set("uViewProj", view_.viewProjection);
    meshProgram_.Set("uCamPos", eye);
    meshProgram_.Set("uLightDir", kLightDir);
    DrawBatches(0, Material::Lit, 1.0f);
    DrawBatches(1, Material::Emissive, 1.0f);
    glDisable(GL_CULL_FACE);

    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float halfTan = std::tan(glm::radians(view_.fieldOfView) * 0.5f);
    const float halfDiagonal = std::atan(halfTan * std::sqrt(1.0f + aspect * aspect));
    backdrop_.Draw(view_.projection * rotationOnly, view_.forward, halfDiagonal, pointScale);
    stats_.drawCalls += backdrop_.TakeDrawCalls();
    glEnable(GL_CULL_FACE);
    meshProgram_.Use();

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    DrawBatches(3, Material::Additive, 1.0f);
    glDisable(GL_CULL_FACE);
    QueueGlows(1.8f, nearClip);
    glows_.Draw(view_.projection, SpriteBatch::Shape::Glow);
    if (glows_.size() > 0) ++stats_.drawCalls;
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);

    stats_.particles = particles_.Draw(scene, view_);
    if (stats_.particles > 0) ++stats_.drawCalls;
}

}  // namespace orv
