#pragma once
// Names of the battle's object templates.
#include <string_view>

namespace orv::Templates {

inline constexpr std::string_view kPlayerShip = "PlayerShip";  ///< the spawner's fallback ship
/// Laser bolts by ship level (the radar skips names beginning with "leaser") 1, 20, 40, 60, 80,
/// 100.
inline constexpr std::string_view kLaserBolt[6] = {"leaserBolt1",  "leaserBolt20", "leaserBolt40",
                                                   "leaserBolt60", "leaserBolt80", "leaserBolt100"};
inline constexpr std::string_view kBigExplosion = "BigExplosion";  ///< death sequence
inline constexpr std::string_view kHitExplosion = "HitExplosion";  ///< hits
inline constexpr std::string_view kCoin = "Coin";
inline constexpr std::string_view kMissile = "Missile";             ///< the X-wing's salvo
inline constexpr std::string_view kHeavyMissile = "MissileYamato";  ///< the Yamato's special
inline constexpr std::string_view kBeam = "leaserSerBigMagic";      ///< the Serenity's special
inline constexpr std::string_view kNuclearBlast = "NuclearBlast";   ///< the heavy missile's end
inline constexpr std::string_view kRadarMarker = "RadarMarker";

}  // namespace orv::Templates
