#pragma once
#include <array>

namespace orv {

/// A ship type (0 Serenity, 1 X-wing, 2 Yamato) at one of six levels. Held in the profile as
/// the floats "choosechar" and "SLVL" and always compared by exact equality.
struct ShipVariant {
    float type = 0.0f;
    float level = 1.0f;

    friend constexpr bool operator==(const ShipVariant&, const ShipVariant&) = default;
};

inline constexpr std::array<float, 6> kShipLevels{1, 20, 40, 60, 80, 100};
inline constexpr int kShipTypeCount = 3;

}  // namespace orv
