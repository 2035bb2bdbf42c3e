#pragma once
#include <string>

#include "core/Math.hpp"
#include "core/ShipVariant.hpp"

namespace orv {

/// How a ship variant looks: its mesh, hull colour and scale (higher levels are larger and
/// wear a brighter livery), and the colour of its laser bolts.
struct ShipLook {
    std::string mesh;
    Vec4 hullColor{1.0f};
    float scale = 1.0f;
    Vec4 boltColor{1.0f};

    /// The look of `variant`; an unknown type or level falls back to type 0, level 1.
    static ShipLook For(ShipVariant variant);
};

}  // namespace orv
