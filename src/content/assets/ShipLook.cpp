/*
 * Turns a ship's type and level into table indices, then reads mesh, colours and scale from them.
 * Both lookups compare floats exactly, so an in-between level matches nothing and keeps index 0.
 */
#include "content/assets/ShipLook.hpp"

#include "content/assets/AssetNames.hpp"

namespace orv {

ShipLook ShipLook::For(ShipVariant variant) {
    int type = 0;
    for (int t = 0; t < kShipTypeCount; ++t) {
        if (variant.type == static_cast<float>(t)) type = t;
    }
    int tier = 0;
    for (int i = 0; i < static_cast<int>(kShipLevels.size()); ++i) {
        if (variant.level == kShipLevels[static_cast<std::size_t>(i)]) tier = i;
    }
    // Liveries from plain steel to gold as the level rises.
    static constexpr Vec4 kHull[6] = {{0.72f, 0.74f, 0.78f, 1}, {0.35f, 0.75f, 0.45f, 1},
                                      {0.30f, 0.52f, 0.95f, 1}, {0.62f, 0.38f, 0.90f, 1},
                                      {0.90f, 0.30f, 0.28f, 1}, {0.95f, 0.76f, 0.30f, 1}};
    static constexpr Vec4 kBolt[6] = {{1.0f, 0.35f, 0.25f, 1}, {0.35f, 1.0f, 0.45f, 1},
                                      {0.35f, 0.65f, 1.0f, 1}, {0.85f, 0.40f, 1.0f, 1},
                                      {1.0f, 0.55f, 0.15f, 1}, {1.0f, 0.92f, 0.40f, 1}};
    // One entry per ship type; the colour tables above need one per level. A longer type or level
    // list would read past their ends.
    static constexpr float kTypeScale[3] = {1.0f, 0.9f, 1.25f};
    ShipLook look;
    look.mesh = std::string(Meshes::kShip[type]);
    look.hullColor = kHull[tier];
    // Each tier adds 7% of the type's own size: type 2 at tier 5 gives 1.25 * 1.35 = 1.6875.
    look.scale = kTypeScale[type] * (1.0f + 0.07f * static_cast<float>(tier));
    look.boltColor = kBolt[tier];
    return look;
}

}  // namespace orv
