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
// One source, compiled once per mode (MODE 0 lit, 1 emissive core, 2 additive effect). Faces
// are flat, so their light is worked out per vertex (flat) and only the rim, which follows the
// angle to the eye, per pixel from an interpolated facing.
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
uniform vec3 uCamPos;
uniform vec3 uLightDir;
out float vFacing;
flat out vec4 vFlat;
void main() {
    mat4 model = mat4(iM0, iM1, iM2, iM3);
    vec4 world = model * vec4(aPos, 1.0);
    vec3 n = normalize(mat3(model) * aNormal);
    vFacing = dot(n, normalize(uCamPos - world.xyz));
    vec3 color = aTintGlow.rgb * mix(vec3(1.0), iColor.rgb, aPaint);
#if MODE == 0
    // Lit: the face's light mixed towards its glow colour; alpha carries how much rim light
    // is left after that mix.
    if (vFacing < 0.0) n = -n;
    float key = max(dot(n, uLightDir), 0.0);
    float fill = max(dot(n, -uLightDir), 0.0) * 0.18;
    vec3 lit = color * (0.2 + key * vec3(1.0, 0.96, 0.9) + fill * vec3(0.5, 0.6, 1.0));
    float glow = aTintGlow.a;
    vFlat = vec4(mix(lit, color * 1.5 + 0.15, glow), 1.0 - glow);
#else
    vFlat = vec4(color, iColor.a);
#endif
    gl_Position = uViewProj * world;
})";

// Every varying but the facing is flat: the software rasteriser sets up fewer gradients.
const char* kMeshFs = R"(
in float vFacing;
flat in vec4 vFlat;
out vec4 outColor;
void main() {
    float facing = min(abs(vFacing), 1.0);
#if MODE == 0
    float edge = 1.0 - facing;
    outColor = vec4(vFlat.rgb + vFlat.a * edge * edge * edge * vec3(0.315, 0.495, 0.9), 1.0);
#elif MODE == 1
    vec3 c = mix(vFlat.rgb, vec3(1.0), 0.45 * facing);
    outColor = vec4(c * 1.1, 1.0);
#else
    float a = (0.25 + 0.75 * facing * sqrt(facing)) * vFlat.a;
    outColor = vec4(vFlat.rgb * a, a);
#endif
})";

const Vec3 kLightDir = glm::normalize(Vec3(-0.45f, 0.65f, -0.6f));
// Below this projected radius an object draws as its far stand-in and an emissive spindle as a
// flat core: at 1280×720 the two look the same there (at 40 px a monster's horns, cannons and
// spikes would be missed).
constexpr float kFarPixels = 28.0f;
// A glow reaches this much farther than its object's box.
constexpr float kGlowInflate = 1.8f;
}  // namespace

SceneRenderer::~SceneRenderer() {
    for (auto& [name, m] : gpuMeshes_) {
        glDeleteVertexArrays(1, &m->vao);
        glDeleteBuffers(1, &m->vbo);
    }
    if (instanceVbo_) glDeleteBuffers(1, &instanceVbo_);
    if (expandedVao_) glDeleteVertexArrays(1, &expandedVao_);
    if (expandedVbo_) glDeleteBuffers(1, &expandedVbo_);
}

bool SceneRenderer::Init(Log& log) {
    log_ = &log;
    for (int mode = 0; mode < kMeshModes; ++mode) {
        const std::string define = "#define MODE " + std::to_string(mode) + "\n";
        if (!meshPrograms_[mode].Build(log, "mesh", (define + kMeshVs).c_str(),
                                       (define + kMeshFs).c_str()))
            return false;
    }
    if (!backdrop_.Init(log) || !particles_.Init(log) || !glows_.Init(log) || !cores_.Init(log))
        return false;
    glGenBuffers(1, &instanceVbo_);
    glGenVertexArrays(1, &expandedVao_);
    glGenBuffers(1, &expandedVbo_);
    glBindVertexArray(expandedVao_);
    glBindBuffer(GL_ARRAY_BUFFER, expandedVbo_);
    PointMeshAttributes();
    glBindVertexArray(0);
    return true;
}

void SceneRenderer::PointMeshAttributes() {
    // Position, face normal, tint with emissive weight, paint: 11 floats per vertex.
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
    slot->waistAt = 0.0f;
    slot->waistRadius = 0.0f;
    for (const MeshVertex& v : src->vertices) {
        const Vec3 p = v.position - slot->boxCentre;
        if (std::abs(p[a]) > 0.8f * half[a])
            endWidth = std::max({endWidth, std::abs(p[b]), std::abs(p[c])});
        const float fromAxis = std::hypot(p[b], p[c]);
        if (fromAxis > slot->waistRadius) {
            slot->waistRadius = fromAxis;
            slot->waistAt = p[a];
        }
    }
    const float width = std::max({half[b], half[c], 1e-6f});
    const bool elongated = half[a] > 2.0f * width;
    slot->taper = elongated && endWidth < 0.45f * width ? 1.0f : 0.0f;
    slot->reach = glm::length(slot->boxCentre) + glm::length(slot->boxHalf);
    glBindVertexArray(slot->vao);
    glBindBuffer(GL_ARRAY_BUFFER, slot->vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.size() * sizeof(float)), data.data(),
                 GL_STATIC_DRAW);
    PointMeshAttributes();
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

SceneRenderer::GpuMesh* SceneRenderer::FarMesh(const MeshLibrary& library, const std::string& name,
                                               GpuMesh* near) {
    auto far = farNames_.find(name);
    if (far == farNames_.end()) {
        std::string farName = name + std::string(MeshLibrary::kFarSuffix);
        far =
            farNames_.emplace(name, library.Contains(farName) ? std::move(farName) : std::string())
                .first;
    }
    return far->second.empty() ? near : MeshFor(library, far->second);
}

bool SceneRenderer::InView(Vec3 centre, float radius) const {
    const Vec3 c = Vec3(view_.view * glm::vec4(centre, 1.0f));
    if (c.z + radius < nearClip_ || c.z - radius > farClip_) return false;
    // Distance outside each side plane of the view pyramid.
    if (std::abs(c.x) * sideCos_.x - c.z * sideSin_.x > radius) return false;
    if (std::abs(c.y) * sideCos_.y - c.z * sideSin_.y > radius) return false;
    return true;
}

bool SceneRenderer::QueueCore(const GpuMesh& mesh, const Instance& inst) {
    const int a = mesh.longAxis;
    Vec3 axis(0.0f);
    axis[a] = 1.0f;
    const glm::mat4 toView = view_.view * inst.model;
    auto at = [&](float along) {
        return Vec3(toView * glm::vec4(mesh.boxCentre + axis * along, 1.0f));
    };
    const Vec3 back = at(-mesh.boxHalf[a]), front = at(mesh.boxHalf[a]), waist = at(mesh.waistAt);
    const float closest = std::min({back.z, front.z, waist.z});
    if (closest < nearClip_ * 2.0f) return false;
    // The axis as the eye sees it, in view units at the waist's depth.
    const Vec2 seen = (Vec2(front) / front.z - Vec2(back) / back.z) * waist.z;
    const float seenLength = glm::length(seen);
    const float radius =
        mesh.waistRadius * 0.5f *
        (glm::length(Vec3(inst.model[(a + 1) % 3])) + glm::length(Vec3(inst.model[(a + 2) % 3])));
    // Seen nearly end-on a spindle shows its round waist, not a kite.
    if (seenLength < 3.0f * radius) return false;
    const Vec2 side = Vec2(-seen.y, seen.x) * (radius / seenLength);
    // A nearly straight surface faces the eye as the sine of the angle between the axis and
    // the line of sight; its cones' slope adds a little when seen nearer end-on.
    const Vec3 axisSeen = glm::normalize(front - back), sight = glm::normalize(waist);
    const float sine = glm::length(glm::cross(axisSeen, sight));
    const float facing = std::min(1.0f, sine + 0.2f * std::abs(glm::dot(axisSeen, sight)));
    cores_.Add(back, front, waist, Vec3(side, 0.0f), Vec3(inst.color), facing);
    return true;
}

glm::mat4 SceneRenderer::WorldMatrix(const Transform& t) {
    if (t.hasRenderPose() || !t.parent()) {
        return glm::translate(glm::mat4(1.0f), t.renderPosition()) *
               glm::mat4_cast(t.renderRotation()) *
               glm::scale(glm::mat4(1.0f), t.hasRenderPose() ? t.lossyScale() : t.localScale());
    }
    return ParentMatrix(*t.parent()) * glm::translate(glm::mat4(1.0f), t.localPosition()) *
           glm::mat4_cast(t.localRotation()) * glm::scale(glm::mat4(1.0f), t.localScale());
}

const glm::mat4& SceneRenderer::ParentMatrix(const Transform& t) {
    auto it = matrices_.find(&t);
    if (it != matrices_.end()) return it->second;
    const glm::mat4 m = WorldMatrix(t);
    return matrices_.emplace(&t, m).first->second;
}

void SceneRenderer::DrawBatches(Material material) {
    const GlProgram& program = meshPrograms_[static_cast<int>(material)];
    program.Use();
    program.Set("uViewProj", view_.viewProjection);
    program.Set("uCamPos", view_.position);
    program.Set("uLightDir", kLightDir);
    // Batches whose nearest instance is nearest first (each batch is sorted nearest first), so
    // the big near ships fill the depth buffer before the crowd behind them is drawn.
    order_.clear();
    for (auto& entry : batches_) {
        if (entry.first.second == material && !entry.second.empty()) order_.push_back(&entry);
    }
    const Vec3 eye = view_.position, ahead = view_.forward;
    auto nearest = [&](const BatchEntry* e) {
        return glm::dot(Vec3(e->second.front().model[3]) - eye, ahead);
    };
    std::sort(order_.begin(), order_.end(),
              [&](const BatchEntry* a, const BatchEntry* b) { return nearest(a) < nearest(b); });
    for (BatchEntry* entry : order_) {
        const GpuMesh& mesh = *entry->first.first;
        const std::vector<Instance>& instances = entry->second;
        stats_.vertices +=
            static_cast<long long>(mesh.vertexCount) * static_cast<long long>(instances.size());
        ++stats_.drawCalls;
        // A software rasteriser runs an instanced draw once per instance: many copies of a tiny
        // mesh (bolts) are cheaper placed on the CPU and drawn as one plain list. The colour's
        // alpha is dropped there, which opaque and emissive modes never read.
        const bool expand = material != Material::Additive &&
                            mesh.vertexCount <= kExpandedMeshVertices &&
                            instances.size() >= kExpandedMinInstances;
        if (expand) {
            DrawExpanded(mesh, instances);
            continue;
        }
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instances.size() * sizeof(Instance)),
                     instances.data(), GL_STREAM_DRAW);
        glBindVertexArray(mesh.vao);
        glDrawArraysInstanced(GL_TRIANGLES, 0, mesh.vertexCount,
                              static_cast<GLsizei>(instances.size()));
    }
    glBindVertexArray(0);
}

void SceneRenderer::DrawExpanded(const GpuMesh& mesh, const std::vector<Instance>& instances) {
    expanded_.clear();
    expanded_.reserve(instances.size() * mesh.source->vertices.size() * 11);
    for (const Instance& inst : instances) {
        const glm::mat3 turn(inst.model);
        for (const MeshVertex& v : mesh.source->vertices) {
            const Vec3 p = Vec3(inst.model * glm::vec4(v.position, 1.0f));
            const Vec3 n = turn * v.normal;
            const Vec3 tint = v.tint * glm::mix(Vec3(1.0f), Vec3(inst.color), v.paint);
            expanded_.insert(expanded_.end(), {p.x, p.y, p.z, n.x, n.y, n.z, tint.r, tint.g, tint.b,
                                               v.emissive, 0.0f});
        }
    }
    glBindVertexArray(expandedVao_);
    glBindBuffer(GL_ARRAY_BUFFER, expandedVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(expanded_.size() * sizeof(float)),
                 expanded_.data(), GL_STREAM_DRAW);
    // The instance attributes read as constants here: an identity placement in white.
    glVertexAttrib4f(3, 1.0f, 0.0f, 0.0f, 0.0f);
    glVertexAttrib4f(4, 0.0f, 1.0f, 0.0f, 0.0f);
    glVertexAttrib4f(5, 0.0f, 0.0f, 1.0f, 0.0f);
    glVertexAttrib4f(6, 0.0f, 0.0f, 0.0f, 1.0f);
    glVertexAttrib4f(7, 1.0f, 1.0f, 1.0f, 1.0f);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(expanded_.size() / 11));
}

void SceneRenderer::QueueGlows(float inflate) {
    glows_.Clear();
    for (auto& [key, instances] : batches_) {
        if (key.second != Material::Emissive) continue;
        for (const Instance& inst : instances) QueueGlow(*key.first, inst, inflate);
    }
    for (const auto& [mesh, inst] : coreInstances_) QueueGlow(*mesh, inst, inflate);
}

void SceneRenderer::QueueGlow(const GpuMesh& mesh, const Instance& inst, float inflate) {
    const float nearClip = nearClip_;
    const glm::mat3 viewRotation(view_.view);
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
    if (centre.z + depthReach <= nearClip) return;  // wholly behind the camera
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
    const float taper =
        longest == mesh.longAxis
            ? mesh.taper * std::clamp(halfU / std::max(halfV, 1e-6f) - 1.2f, 0.0f, 1.0f)
            : 0.0f;
    glows_.Add(Vec3(Vec2(centre) * shrink, front), u * halfU * shrink, v * halfV * shrink,
               inst.color, taper);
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

    const float aspect = static_cast<float>(width) / static_cast<float>(height);
    const float halfTan = std::tan(glm::radians(view_.fieldOfView) * 0.5f);
    pixelsPerUnitAtOne_ = static_cast<float>(height) * 0.5f / halfTan;
    nearClip_ = nearClip;
    farClip_ = farClip;
    const Vec2 halfAngles(std::atan(halfTan * aspect), std::atan(halfTan));
    sideCos_ = glm::cos(halfAngles);
    sideSin_ = glm::sin(halfAngles);

    const MeshLibrary& library = meshes ? *meshes : fallbackLibrary_;
    for (auto& [key, list] : batches_) list.clear();
    coreInstances_.clear();
    cores_.Clear();
    for (MeshRenderer* mr : scene.FindObjectsOfType<MeshRenderer>()) {
        const glm::mat4 model =
            WorldMatrix(mr->transform()) * glm::scale(glm::mat4(1.0f), mr->scale);
        GpuMesh* near = MeshFor(library, mr->mesh);
        const bool emissive = mr->material == Material::Emissive;
        const float scale = std::max({glm::length(Vec3(model[0])), glm::length(Vec3(model[1])),
                                      glm::length(Vec3(model[2]))});
        const Vec3 centre(model[3]);
        // An emissive object's glow reaches past its mesh.
        if (!InView(centre, near->reach * scale * (emissive ? kGlowInflate : 1.0f))) {
            ++stats_.culled;
            continue;
        }
        ++stats_.objects;
        const Instance instance{model, mr->color};
        const float depth = glm::dot(centre - view_.position, view_.forward);
        const bool small =
            depth > 0.0f &&
            near->source->boundingRadius * scale * pixelsPerUnitAtOne_ / depth < kFarPixels;
        if (small && emissive && near->taper > 0.0f && QueueCore(*near, instance)) {
            coreInstances_.emplace_back(near, instance);
            continue;
        }
        GpuMesh* gpu = small ? FarMesh(library, mr->mesh, near) : near;
        batches_[{gpu, mr->material}].push_back(instance);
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
    DrawBatches(Material::Lit);
    DrawBatches(Material::Emissive);
    glDisable(GL_CULL_FACE);
    if (cores_.size() > 0) {
        cores_.Draw(view_.projection);
        ++stats_.drawCalls;
        stats_.vertices += 5LL * cores_.size();
    }
    // A software rasteriser starts on what it has been handed only at a flush: the opaque world
    // is rasterised on its threads while this one works out the sky, glows, particles and UI.
    glFlush();

    const float halfDiagonal = std::atan(halfTan * std::sqrt(1.0f + aspect * aspect));
    backdrop_.Draw(view_.projection * rotationOnly, view_.forward, halfDiagonal, pointScale);
    stats_.drawCalls += backdrop_.TakeDrawCalls();
    glEnable(GL_CULL_FACE);

    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    DrawBatches(Material::Additive);
    glDisable(GL_CULL_FACE);
    QueueGlows(kGlowInflate);
    glows_.Draw(view_.projection, SpriteBatch::Shape::Glow);
    if (glows_.size() > 0) ++stats_.drawCalls;
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);

    stats_.particles = particles_.Draw(scene, view_);
    if (stats_.particles > 0) ++stats_.drawCalls;
}

}  // namespace orv
