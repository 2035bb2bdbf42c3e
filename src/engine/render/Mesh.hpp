#pragma once
// A procedural low-poly mesh as plain data: a triangle list whose faces are shaded flat.
// Each vertex carries a tint, whether the renderer's colour paints it (so one mesh can have a
// hull in the object's colour and a cockpit in its own), and an emissive weight for parts
// that glow regardless of light (engines, eyes).
#include <string>
#include <vector>

#include "core/Math.hpp"

namespace orv {

struct MeshVertex {
    Vec3 position{0.0f};
    Vec3 normal{0.0f, 1.0f, 0.0f};  ///< the face normal, pointing outwards
    Vec3 tint{1.0f};
    float emissive = 0.0f;  ///< 0 lit, 1 full glow
    float paint = 1.0f;     ///< 1 takes the renderer's colour (hull), 0 keeps its tint
};

struct Mesh {
    std::string name;
    std::vector<MeshVertex> vertices;  ///< three per triangle
    float boundingRadius = 0.0f;       ///< from the origin, in mesh units

    std::size_t triangleCount() const { return vertices.size() / 3; }
};

}  // namespace orv
