/*
 * Collects spindle-shaped cores as view-space vertices on the CPU and draws them with one indexed
 * call. Init builds the program and the vertex layout and has to succeed before Draw. Add appends
 * five vertices per core; Draw uploads the whole list each time but does not empty it, so cores
 * stay in the batch until Clear.
 */
#include "platform/desktop/SpindleBatch.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace orv {

namespace {
static_assert(sizeof(Vec3) + sizeof(float) == 16, "position and across read as one vec4");
const char* kVs = R"(
layout(location = 0) in vec4 aPosAcross;
layout(location = 1) in vec4 aColorFacing;
uniform mat4 uProj;
out float vAcross;
flat out vec4 vColorFacing;
void main() {
    vAcross = aPosAcross.w;
    vColorFacing = aColorFacing;
    gl_Position = uProj * vec4(aPosAcross.xyz, 1.0);
})";
// The emissive mesh's shade, whitened where its surface faces the eye: a round section faces
// it as sqrt(1 - s²) at s across.
const char* kFs = R"(
in float vAcross;
flat in vec4 vColorFacing;
out vec4 outColor;
void main() {
    float facing = sqrt(max(1.0 - vAcross * vAcross, 0.0)) * vColorFacing.a;
    outColor = vec4(mix(vColorFacing.rgb, vec3(1.0), 0.45 * facing) * 1.1, 1.0);
})";
}  // namespace

bool SpindleBatch::Init(Log& log) {
    if (!program_.Build(log, "cores", kVs, kFs)) return false;
    buffers_.Create();
    const GLsizei stride = sizeof(Vertex);
    GlBuffers::Attribute(0, 4, stride, offsetof(Vertex, position));
    GlBuffers::Attribute(1, 4, stride, offsetof(Vertex, colorFacing));
    glBindVertexArray(0);
    return true;
}

// The shader reads the shade flat, from one vertex of each triangle, so all five vertices carry
// the same one. Only the waist edges have a non-zero across, which makes the whitening fade from
// the axis towards both edges.
void SpindleBatch::Add(Vec3 back, Vec3 front, Vec3 waist, Vec3 side, Vec3 color, float facing) {
    const Vec4 shade(color, facing);
    vertices_.push_back({back, 0.0f, shade});
    vertices_.push_back({front, 0.0f, shade});
    vertices_.push_back({waist, 0.0f, shade});
    vertices_.push_back({waist - side, -1.0f, shade});
    vertices_.push_back({waist + side, 1.0f, shade});
}

void SpindleBatch::Draw(const glm::mat4& projection) {
    const int cores = size();
    if (cores == 0) return;
    glBindVertexArray(buffers_.vao());
    if (cores > indexedCores_) {
        // The index list only ever grows; it is the same four triangles per core.
        indexedCores_ = std::max(cores, indexedCores_ * 2);
        // Growing to at least double keeps rebuilds rare: with indices for 8 cores, a ninth makes
        // a list for 16.
        std::vector<std::uint32_t> indices;
        indices.reserve(static_cast<std::size_t>(indexedCores_) * kIndices);
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(indexedCores_); ++i) {
            const std::uint32_t b = i * kCorners;
            // back 0, front 1, waist centre 2, waist edges 3 and 4
            indices.insert(indices.end(), {b, b + 3, b + 2, b, b + 2, b + 4, b + 1, b + 2, b + 3,
                                           b + 1, b + 4, b + 2});
        }
        // The element buffer binding is part of the vertex array's state, so the array must be
        // bound before this upload.
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffers_.vbo());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                 vertices_.data(), GL_STREAM_DRAW);
    program_.Use();
    program_.Set("uProj", projection);
    glDrawElements(GL_TRIANGLES, cores * kIndices, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
}

}  // namespace orv
