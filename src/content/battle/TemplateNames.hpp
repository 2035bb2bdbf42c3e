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
inline constexpr std::string_view kChatManager = "ChatManager";  ///< a pilot's chat front end
/// A chat line in flight; the radar passes over objects named so.
inline constexpr std::string_view kChatSignal = "ChatSignal";
inline constexpr std::string_view kMissile = "Missile";             ///< the X-wing's salvo
inline constexpr std::string_view kHeavyMissile = "MissileYamato";  ///< the Yamato's special
inline constexpr std::string_view kBeam = "leaserSerBigMagic";      ///< the Serenity's special
inline constexpr std::string_view kNuclearBlast = "NuclearBlast";   ///< the heavy missile's end
inline constexpr std::string_view kRadarMarker = "RadarMarker";
/// A bare networked marker with a name and a greeting, for connectivity checks.
inline constexpr std::string_view kBeacon = "Beacon";

/// Monster levels that have templates, and the template names by kind and level. Object
/// names begin with the kind ("StoneMonster", "SpaceshipMonster"), so the radar marks them.
inline constexpr float kMonsterLevels[6] = {1, 5, 10, 25, 60, 100};
inline constexpr std::string_view kStoneMonster[6] = {"StoneMonsterLvl1",  "StoneMonsterLvl5",
                                                      "StoneMonsterLvl10", "StoneMonsterLvl25",
                                                      "StoneMonsterLvl60", "StoneMonsterLvl100"};
inline constexpr std::string_view kSpaceshipMonster[6] = {
    "SpaceshipMonsterLvl1",  "SpaceshipMonsterLvl5",  "SpaceshipMonsterLvl10",
    "SpaceshipMonsterLvl25", "SpaceshipMonsterLvl60", "SpaceshipMonsterLvl100"};
/// Monster bolts: `Laser`s under a name the radar skips.
inline constexpr std::string_view kStoneMonsterBolt = "MonsterLaserStone";
inline constexpr std::string_view kSpaceshipMonsterBolt = "MonsterLaserSpaceship";
/// Spawn areas are scene objects named with this prefix (radar and missiles skip them).
inline constexpr std::string_view kSpawnAreaPrefix = "MonsterGeneration";

/// Kinds the relay counts spawns by (see the spawn rules beside the templates).
inline constexpr std::string_view kShipKind = "ship";
inline constexpr std::string_view kBoltKind = "bolt";
inline constexpr std::string_view kMonsterKind = "monster";

}  // namespace orv::Templates
