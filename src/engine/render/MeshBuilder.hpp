#pragma once
// Assembles a Mesh from simple convex parts (boxes, ellipsoids, tubes, extruded outlines).
// Every part orients its faces away from its own centre, so the result needs no care about
// winding, and the renderer may draw it double-sided.
#include <span>
#include <string>

#include "engine/render/Mesh.hpp"

namespace orv {

class MeshBuilder {
public:
    /// Fixed tint and glow for the parts added next (not painted by the renderer's colour).
    MeshBuilder& Tint(Vec3 tint, float emissive = 0.0f);
    /// Parts added next take the renderer's colour, multiplied by `tint` (the default).
    MeshBuilder& Paint(Vec3 tint = Vec3(1.0f));
    /// An axis-aligned box.
    MeshBuilder& Box(Vec3 center, Vec3 size);
    /// An ellipsoid from a subdivided icosahedron (0 = 20 faces, each step ×4).
    MeshBuilder& Ellipsoid(Vec3 center, Vec3 radii, int subdivisions = 1);
    /// A capped tube from `from` to `to`, radius r0 at the start and r1 at the end (0 for a cone).
    MeshBuilder& Tube(Vec3 from, Vec3 to, float r0, float r1, int segments = 8);
    /// A convex outline in the XZ plane extruded `thickness` along Y around height `y`.
    MeshBuilder& Slab(std::span<const Vec2> outlineXZ, float y, float thickness);
    /// The same outline and its mirror image across X = 0.
    MeshBuilder& MirroredSlab(std::span<const Vec2> outlineXZ, float y, float thickness);
    /// A single two-sided triangle.
    MeshBuilder& Triangle(Vec3 a, Vec3 b, Vec3 c);
    /// Adds another mesh's faces as they are.
    MeshBuilder& Append(const Mesh& other);
    /// Scales and rotates everything added so far.
    MeshBuilder& Transform(const glm::mat4& m);

    /// The finished mesh; the builder is left empty.
    Mesh Build(std::string name);

private:
    void Face(Vec3 a, Vec3 b, Vec3 c, Vec3 partCenter);
    Mesh mesh_;
    Vec3 tint_{1.0f};
    float emissive_ = 0.0f;
    float paint_ = 1.0f;
};

}  // namespace orv
