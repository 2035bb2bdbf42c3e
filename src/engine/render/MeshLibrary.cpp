/*
 * Fills a name-keyed map with three primitives at construction; Find then hands out shared,
 * read-only meshes from it.
 */
#include "engine/render/MeshLibrary.hpp"

#include "engine/render/MeshBuilder.hpp"

namespace orv {

MeshLibrary::MeshLibrary() {
    Add(MeshBuilder().Box({0, 0, 0}, {1, 1, 1}).Build("Cube"));
    Add(MeshBuilder().Ellipsoid({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 2).Build("Sphere"));
    Add(MeshBuilder()
            .Triangle({-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0})
            .Triangle({-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0})
            .Build("Quad"));
}

void MeshLibrary::Add(Mesh mesh) {
    // Copied out first because the assignment below evaluates its right side first, by which time
    // mesh.name has been moved from.
    std::string name = mesh.name;
    meshes_[std::move(name)] = std::make_shared<const Mesh>(std::move(mesh));
    ++revision_;
}

MeshRef MeshLibrary::Find(std::string_view name) const {
    auto it = meshes_.find(name);
    return it == meshes_.end() ? nullptr : it->second;
}

}  // namespace orv
