#pragma once
#include <string>

#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

enum class Material { Lit, Emissive, Additive };

/// Draws one of the built-in procedural meshes at its object's transform.
class MeshRenderer final : public Component {
public:
    MeshRenderer() = default;
    MeshRenderer(std::string meshName, Vec4 colour, Material mat = Material::Lit)
        : mesh(std::move(meshName)), color(colour), material(mat) {}

    std::string mesh = "Cube";
    Vec4 color{0.8f, 0.8f, 0.8f, 1.0f};
    Material material = Material::Lit;
    Vec3 scale{1.0f};  ///< on top of the transform's scale
};

}  // namespace orv
