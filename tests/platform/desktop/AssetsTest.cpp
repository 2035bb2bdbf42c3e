// The procedural meshes the renderer draws: present, distinct, sized and coloured by level.
#include <gtest/gtest.h>

#include "content/Content.hpp"
#include "content/assets/AssetNames.hpp"
#include "content/assets/ShipLook.hpp"
#include "engine/Runtime.hpp"
#include "engine/render/MeshLibrary.hpp"

namespace orv {
namespace {

// Returns the size of the box around the vertices. The limits start inverted so that the first
// vertex sets both; a mesh without vertices would give a negative size.
Vec3 Extent(const Mesh& m) {
    Vec3 lo(1e9f), hi(-1e9f);
    for (const auto& v : m.vertices) {
        lo = glm::min(lo, v.position);
        hi = glm::max(hi, v.position);
    }
    return hi - lo;
}

TEST(Assets, EveryNamedMeshIsRegisteredAndTheShipsDiffer) {
    RuntimeOptions ro;
    ro.logToStderr = false;
    Runtime runtime(std::move(ro));
    RegisterContent(runtime);
    const MeshLibrary* library = runtime.Service<MeshLibrary>();
    ASSERT_NE(library, nullptr);
    for (std::string_view name :
         {Meshes::kShip[0], Meshes::kShip[1], Meshes::kShip[2], Meshes::kStoneMonster,
          Meshes::kSpaceshipMonster, Meshes::kBolt, Meshes::kMissile, Meshes::kCoin,
          Meshes::kExplosion, Meshes::kBeam, Meshes::kMarker}) {
        MeshRef mesh = library->Find(name);
        ASSERT_TRUE(mesh) << name;
        ASSERT_GT(mesh->triangleCount(), 10u) << name;
        // Vertices are stored three to a triangle, so a remainder would mean a broken triangle.
        ASSERT_EQ(mesh->vertices.size() % 3, 0u) << name;
        for (const auto& v : mesh->vertices)
            ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f) << name;
    }
    // Three silhouettes: proportions (width : height : length) differ clearly between types.
    Vec3 shape[3];
    for (int t = 0; t < 3; ++t) {
        const Vec3 e = Extent(*library->Find(Meshes::kShip[t]));
        // Dividing by the length leaves proportions only: 2 × 1 × 4 becomes (0.5, 0.25, 1). A ship
        // that was merely a larger copy of another would be at distance 0 and fail below.
        shape[t] = e / e.z;
        EXPECT_GT(e.z, 3.0f) << "ships are about four units long";
    }
    for (int a = 0; a < 3; ++a) {
        for (int b = a + 1; b < 3; ++b)
            EXPECT_GT(glm::length(shape[a] - shape[b]), 0.15f) << a << " vs " << b;
    }
}

TEST(Assets, ShipsGrowAndChangeLiveryWithLevel) {
    for (int type = 0; type < 3; ++type) {
        // Starting values that a real look should not match, so the first level passes too. The
        // levels must be listed in ascending order for the growth check to hold.
        float lastScale = 0.0f;
        Vec4 lastColour{-1.0f};
        for (float level : kShipLevels) {
            const ShipLook look = ShipLook::For({static_cast<float>(type), level});
            EXPECT_EQ(look.mesh, Meshes::kShip[type]);
            EXPECT_GT(look.scale, lastScale);
            EXPECT_NE(look.hullColor, lastColour);
            lastScale = look.scale;
            lastColour = look.hullColor;
        }
    }
    // Type 7 and level 33 are outside the known sets, and must fall back to the mesh and scale of
    // type 0 at level 1.
    const ShipLook odd = ShipLook::For({7.0f, 33.0f});
    const ShipLook base = ShipLook::For({0.0f, 1.0f});
    EXPECT_EQ(odd.mesh, base.mesh);
    EXPECT_EQ(odd.scale, base.scale);
}

}  // namespace
}  // namespace orv
