/*
 * Builds flat-shaded meshes by breaking each shape into triangles and passing them to Face, which
 * orients them, stamps them with the current tint, glow and paint, and appends them to mesh_. Tint
 * and Paint therefore affect only shapes added afterwards. Append and Transform work on stored
 * vertices directly, and Transform changes everything added so far. Build hands the mesh over and
 * starts an empty one.
 */
#include "engine/render/MeshBuilder.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace orv {

MeshBuilder& MeshBuilder::Tint(Vec3 tint, float emissive) {
    tint_ = tint;
    emissive_ = std::clamp(emissive, 0.0f, 1.0f);
    paint_ = 0.0f;
    return *this;
}

MeshBuilder& MeshBuilder::Paint(Vec3 tint) {
    tint_ = tint;
    // Clears any glow left by an earlier Tint, which would otherwise carry over to painted parts.
    emissive_ = 0.0f;
    paint_ = 1.0f;
    return *this;
}

// Callers may give corners in either order, because the normal is compared with the direction from
// partCenter to the triangle's centroid. With partCenter at the origin, (0,0,1), (0,1,1), (1,0,1)
// gives the normal (0,0,-1), which points inwards, so b and c are swapped and the normal becomes
// (0,0,1). This needs a partCenter that lies behind every face of the part.
void MeshBuilder::Face(Vec3 a, Vec3 b, Vec3 c, Vec3 partCenter) {
    Vec3 n = glm::cross(b - a, c - a);
    const float len = glm::length(n);
    if (len < 1e-12f) return;  // degenerate
    n /= len;
    if (glm::dot(n, (a + b + c) / 3.0f - partCenter) < 0.0f) {
        std::swap(b, c);
        n = -n;
    }
    for (Vec3 p : {a, b, c}) mesh_.vertices.push_back({p, n, tint_, emissive_, paint_});
}

MeshBuilder& MeshBuilder::Box(Vec3 center, Vec3 size) {
    const Vec3 h = size * 0.5f;
    std::array<Vec3, 8> v;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of i choose the x, y and z side: corner 5 is +x, -y, +z.
        v[i] = center + Vec3((i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z);
    }
    // Each row walks round one side's perimeter, so corners 0 and 2 of the row are its diagonal
    // and the split below covers the whole side.
    static constexpr int kQuads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                         {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& q : kQuads) {
        Face(v[q[0]], v[q[1]], v[q[2]], center);
        Face(v[q[0]], v[q[2]], v[q[3]], center);
    }
    return *this;
}

// Starts from an icosahedron of 20 triangles and splits each into four per pass, so 2 subdivisions
// give 320 and the limit of 4 gives 5120. Points stay on the unit sphere until the end, when radii
// stretches them and Face takes normals from the stretched triangles.
MeshBuilder& MeshBuilder::Ellipsoid(Vec3 center, Vec3 radii, int subdivisions) {
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<Vec3> pts = {{-1, t, 0}, {1, t, 0}, {-1, -t, 0}, {1, -t, 0},
                             {0, -1, t}, {0, 1, t}, {0, -1, -t}, {0, 1, -t},
                             {t, 0, -1}, {t, 0, 1}, {-t, 0, -1}, {-t, 0, 1}};
    for (auto& p : pts) p = glm::normalize(p);
    std::vector<std::array<int, 3>> tris = {
        {0, 11, 5},  {0, 5, 1},  {0, 1, 7},  {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
        {11, 10, 2}, {10, 7, 6}, {7, 1, 8},  {3, 9, 4},  {3, 4, 2},   {3, 2, 6}, {3, 6, 8},
        {3, 8, 9},   {4, 9, 5},  {2, 4, 11}, {6, 2, 10}, {8, 6, 7},   {9, 8, 1}};
    subdivisions = std::clamp(subdivisions, 0, 4);
    for (int s = 0; s < subdivisions; ++s) {
        std::map<std::pair<int, int>, int> mid;
        auto midpoint = [&](int a, int b) {
            // Ordering the pair lets both triangles sharing an edge find the same midpoint,
            // whichever way they run along it.
            auto key = std::minmax(a, b);
            auto it = mid.find(key);
            if (it != mid.end()) return it->second;
            pts.push_back(glm::normalize(pts[a] + pts[b]));
            const int idx = static_cast<int>(pts.size()) - 1;
            mid[key] = idx;
            return idx;
        };
        std::vector<std::array<int, 3>> next;
        next.reserve(tris.size() * 4);
        for (auto [a, b, c] : tris) {
            const int ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            next.push_back({a, ab, ca});
            next.push_back({b, bc, ab});
            next.push_back({c, ca, bc});
            next.push_back({ab, bc, ca});
        }
        tris = std::move(next);
    }
    for (auto [a, b, c] : tris) {
        Face(center + pts[a] * radii, center + pts[b] * radii, center + pts[c] * radii, center);
    }
    return *this;
}

MeshBuilder& MeshBuilder::Tube(Vec3 from, Vec3 to, float r0, float r1, int segments) {
    segments = std::clamp(segments, 3, 64);
    const Vec3 axis = to - from;
    if (glm::length(axis) < 1e-6f) return *this;
    const Vec3 dir = glm::normalize(axis);
    // The helper must not be nearly parallel to the axis, or the cross product would shrink
    // towards zero and could not be normalized. A vertical tube therefore uses the x axis.
    const Vec3 helper = std::abs(dir.y) < 0.9f ? Vec3(0, 1, 0) : Vec3(1, 0, 0);
    const Vec3 u = glm::normalize(glm::cross(helper, dir));
    const Vec3 v = glm::cross(dir, u);
    const Vec3 center = (from + to) * 0.5f;
    for (int i = 0; i < segments; ++i) {
        const float a0 = 6.2831853f * static_cast<float>(i) / static_cast<float>(segments);
        const float a1 = 6.2831853f * static_cast<float>(i + 1) / static_cast<float>(segments);
        const Vec3 d0 = u * std::cos(a0) + v * std::sin(a0);
        const Vec3 d1 = u * std::cos(a1) + v * std::sin(a1);
        const Vec3 p00 = from + d0 * r0, p01 = from + d1 * r0;
        const Vec3 p10 = to + d0 * r1, p11 = to + d1 * r1;
        if (r0 > 0.0f) Face(p00, p01, p11, center);
        // When r1 is 0, p10 and p11 both sit at `to`, so the triangle above already closes the
        // side to a point.
        if (r1 > 0.0f) Face(p00, p11, p10, center);
        if (r0 <= 0.0f) Face(from, p11, p10, center);
        // The end caps are fans around the axis ends, one triangle per segment.
        if (r0 > 0.0f) Face(from, p00, p01, center);
        if (r1 > 0.0f) Face(to, p10, p11, center);
    }
    return *this;
}

// The outline's second coordinate becomes z, and the slab extends half the thickness above and
// below y: y = 5 with thickness 2 spans 4 to 6. The top and bottom are fans from the average of
// the corners, which must see every edge from inside; a deeply concave outline would give
// overlapping fans and wrongly turned walls.
MeshBuilder& MeshBuilder::Slab(std::span<const Vec2> outline, float y, float thickness) {
    if (outline.size() < 3) return *this;
    Vec2 c2{0.0f};
    for (Vec2 p : outline) c2 += p;
    c2 /= static_cast<float>(outline.size());
    const float h = thickness * 0.5f;
    const Vec3 center{c2.x, y, c2.y};
    const std::size_t n = outline.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Vec2 a = outline[i], b = outline[(i + 1) % n];
        const Vec3 at{a.x, y + h, a.y}, ab{a.x, y - h, a.y}, bt{b.x, y + h, b.y},
            bb{b.x, y - h, b.y};
        Face(at, bt, bb, center);
        Face(at, bb, ab, center);
        Face(Vec3(c2.x, y + h, c2.y), at, bt, center);
        Face(Vec3(c2.x, y - h, c2.y), ab, bb, center);
    }
    return *this;
}

MeshBuilder& MeshBuilder::MirroredSlab(std::span<const Vec2> outline, float y, float thickness) {
    Slab(outline, y, thickness);
    std::vector<Vec2> mirrored(outline.begin(), outline.end());
    // Negating x reverses the outline's direction, which is harmless because Face orients each
    // triangle itself.
    for (Vec2& p : mirrored) p.x = -p.x;
    return Slab(mirrored, y, thickness);
}

MeshBuilder& MeshBuilder::Triangle(Vec3 a, Vec3 b, Vec3 c) {
    const Vec3 n = glm::cross(b - a, c - a);
    if (glm::length(n) < 1e-12f) return *this;
    const Vec3 centroid = (a + b + c) / 3.0f;
    // A centre on either side of the plane makes Face emit the triangle twice with opposite
    // normals, so it is visible from both sides.
    Face(a, b, c, centroid - n);
    Face(a, b, c, centroid + n);
    return *this;
}

MeshBuilder& MeshBuilder::Append(const Mesh& other) {
    // Copied vertices keep their own tint, glow and paint; the builder's current ones are not
    // applied.
    mesh_.vertices.insert(mesh_.vertices.end(), other.vertices.begin(), other.vertices.end());
    return *this;
}

MeshBuilder& MeshBuilder::Transform(const glm::mat4& m) {
    // The inverse transpose keeps normals perpendicular under uneven scaling, and needs an
    // invertible matrix. Scaling x by 2 turns the direction (1,1,0) into (0.5,1,0), normalized
    // afterwards. Taking the 3x3 part leaves translation out.
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(m)));
    for (auto& v : mesh_.vertices) {
        v.position = Vec3(m * glm::vec4(v.position, 1.0f));
        v.normal = glm::normalize(normalMatrix * v.normal);
    }
    return *this;
}

Mesh MeshBuilder::Build(std::string name) {
    Mesh out = std::move(mesh_);
    // Only the mesh is reset; the current tint, glow and paint carry over to the next one.
    mesh_ = Mesh{};
    out.name = std::move(name);
    out.boundingRadius = 0.0f;
    for (const auto& v : out.vertices)
        out.boundingRadius = std::max(out.boundingRadius, glm::length(v.position));
    return out;
}

}  // namespace orv
