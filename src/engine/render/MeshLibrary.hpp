#pragma once
// The runtime's named meshes (a service), read by the renderer when it meets a MeshRenderer.
// Starts with the primitives "Cube", "Sphere", "Quad"; content adds its own. A mesh may have a
// cheaper stand-in for when it is small on screen, named after it with kFarSuffix.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/render/Mesh.hpp"

namespace orv {

using MeshRef = std::shared_ptr<const Mesh>;

class MeshLibrary {
public:
    static constexpr std::string_view kFarSuffix = "@far";

    MeshLibrary();

    /// Adds or replaces the mesh under its name.
    void Add(Mesh mesh);
    /// The mesh, or null.
    MeshRef Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    /// Grows on every Add, so a GPU cache knows when to look again.
    std::uint64_t revision() const { return revision_; }
    const std::map<std::string, MeshRef, std::less<>>& meshes() const { return meshes_; }

private:
    std::map<std::string, MeshRef, std::less<>> meshes_;
    std::uint64_t revision_ = 0;
};

}  // namespace orv
