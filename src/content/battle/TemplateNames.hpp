#pragma once
// Names of the battle's object templates.
#include <string_view>

namespace orv::Templates {

inline constexpr std::string_view kPlayerShip = "PlayerShip";  ///< the spawner's fallback ship
/// Laser bolts by ship level 1, 20, 40, 60, 80, 100.
inline constexpr std::string_view kLaserBolt[6] = {"LaserBolt1",  "LaserBolt20", "LaserBolt40",
                                                   "LaserBolt60", "LaserBolt80", "LaserBolt100"};
inline constexpr std::string_view kBigExplosion = "BigExplosion";  ///< death sequence
inline constexpr std::string_view kHitExplosion = "HitExplosion";  ///< hits
inline constexpr std::string_view kCoin = "Coin";

/// Kinds the relay counts spawns by (see the spawn rules beside the templates).
inline constexpr std::string_view kShipKind = "ship";
inline constexpr std::string_view kBoltKind = "bolt";

}  // namespace orv::Templates
