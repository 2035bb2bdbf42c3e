/*
 * Gathers sprites as view-space hexagons and adds their light to the picture with one indexed
 * draw. Init comes first; Add then fills a CPU vertex list that Draw uploads whole and keeps, so
 * sprites repeat until Clear. One shape applies to everything in the batch during a Draw, and the
 * taper travels with each vertex.
 */
#include "platform/desktop/SpriteBatch.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace orv {

namespace {
const char* kVs = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aLocal;
layout(location = 2) in vec4 aColor;
uniform mat4 uProj;
out vec3 vLocal;
out vec4 vColor;
void main() {
    vLocal = aLocal;
    vColor = aColor;
    gl_Position = uProj * vec4(aPos, 1.0);
})";
const char* kFs = R"(
uniform int uShape;
in vec3 vLocal;
in vec4 vColor;
out vec4 outColor;
void main() {
    float a;
    if (uShape == 0) {
        // About how squarely a shell around the object would face the eye here, squared:
        // across the width everywhere, and along the length for round ends only.
        float t = min(abs(vLocal.x), 1.0);
        float width = mix(sqrt(1.0 - t * t), 1.0 - t, vLocal.z);
        if (width <= 0.0) discard;
        float s = vLocal.y / width;
        if (s * s >= 1.0) discard;
        a = (1.0 - s * s) * mix(1.0 - t * t, 1.0, vLocal.z) * 0.55;
    } else {
        float r2 = dot(vLocal.xy, vLocal.xy);
        if (r2 >= 1.0) discard;
        a = exp(-r2 * 3.0) * 0.6;
    }
    a *= vColor.a;
    outColor = vec4(vColor.rgb * a, a);
})";
}  // namespace

bool SpriteBatch::Init(Log& log) {
    if (!program_.Build(log, "sprites", kVs, kFs)) return false;
    buffers_.Create();
    const GLsizei stride = sizeof(Vertex);
    GlBuffers::Attribute(0, 3, stride, offsetof(Vertex, position));
    GlBuffers::Attribute(1, 3, stride, offsetof(Vertex, local));
    GlBuffers::Attribute(2, 4, stride, offsetof(Vertex, color));
    glBindVertexArray(0);
    return true;
}

void SpriteBatch::Add(Vec3 centre, Vec2 u, Vec2 v, Vec4 color, float taper) {
    // A hexagon whose ends narrow with the taper: a pointed glow fills half of its rectangle,
    // and a software rasteriser shades every pixel it covers, kept or discarded.
    const float k = 1.0f - std::clamp(taper, 0.0f, 1.0f);
    // With taper 0, k is 1 and the corners outline the full rectangle; with taper 1, k is 0 and
    // they close to a diamond.
    for (Vec2 corner :
         {Vec2(-1, 0), Vec2(-k, -1), Vec2(k, -1), Vec2(1, 0), Vec2(k, 1), Vec2(-k, 1)}) {
        const Vec2 offset = u * corner.x + v * corner.y;
        vertices_.push_back({centre + Vec3(offset, 0.0f), Vec3(corner, taper), color});
    }
}

void SpriteBatch::Draw(const glm::mat4& projection, Shape shape) {
    const int sprites = size();
    if (sprites == 0) return;
    glBindVertexArray(buffers_.vao());
    if (sprites > indexedSprites_) {
        // The index list only ever grows; it is the same two triangles per sprite.
        indexedSprites_ = std::max(sprites, indexedSprites_ * 2);
        std::vector<std::uint32_t> indices;
        indices.reserve(static_cast<std::size_t>(indexedSprites_) * kIndices);
        for (std::uint32_t i = 0; i < static_cast<std::uint32_t>(indexedSprites_); ++i) {
            const std::uint32_t b = i * kCorners;
            // Corners 1, 2, 4 and 5 form the middle box, while 0 and 3 cap its ends. The caps have
            // no area at taper 0, the box none at taper 1.
            indices.insert(indices.end(), {b, b + 1, b + 5, b + 1, b + 2, b + 4, b + 1, b + 4,
                                           b + 5, b + 2, b + 3, b + 4});
        }
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, buffers_.vbo());
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(Vertex)),
                 vertices_.data(), GL_STREAM_DRAW);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glEnable(GL_DEPTH_TEST);
    // Sprites are hidden by nearer geometry but must not hide each other, so depth is tested and
    // not written.
    glDepthMask(GL_FALSE);
    program_.Use();
    program_.Set("uProj", projection);
    program_.Set("uShape", shape == Shape::Glow ? 0 : 1);
    glDrawElements(GL_TRIANGLES, sprites * kIndices, GL_UNSIGNED_INT, nullptr);
    glBindVertexArray(0);
    // Depth writes have to come back on: a depth clear obeys this mask too.
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

}  // namespace orv
