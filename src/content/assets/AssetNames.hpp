#pragma once
// Names of the built-in meshes and sounds, as templates and components refer to them.
#include <string_view>

namespace orv {

namespace Meshes {
inline constexpr std::string_view kShip[3] = {"Ship0", "Ship1",
                                              "Ship2"};  ///< Serenity, X-wing, Yamato
inline constexpr std::string_view kAsteroid = "Asteroid";
inline constexpr std::string_view kStoneMonster = "StoneMonster";
inline constexpr std::string_view kSpaceshipMonster = "SpaceshipMonster";
inline constexpr std::string_view kBolt = "Bolt";
inline constexpr std::string_view kMissile = "Missile";
inline constexpr std::string_view kCoin = "Coin";
inline constexpr std::string_view kExplosion = "Explosion";
inline constexpr std::string_view kBeam = "Beam";  ///< unit length along +Z from the origin
inline constexpr std::string_view kMarker = "Marker";
}  // namespace Meshes

/// Built-in pictures of UI images.
namespace Sprites {
inline constexpr std::string_view kRadarDefault = "radar-frame";  ///< target off the nose
inline constexpr std::string_view kRadarAim = "radar-lock";       ///< target on the nose
}  // namespace Sprites

namespace Sounds {
inline constexpr std::string_view kLaser = "Laser";
inline constexpr std::string_view kExplosion = "Explosion";
inline constexpr std::string_view kHit = "Hit";
inline constexpr std::string_view kAlarm = "Alarm";
inline constexpr std::string_view kLowEnergy = "LowEnergy";
inline constexpr std::string_view kLowHealth = "LowHealth";
inline constexpr std::string_view kCoin = "Coin";
inline constexpr std::string_view kBoost = "Boost";
inline constexpr std::string_view kMenuMusic = "MenuMusic";
inline constexpr std::string_view kBattleMusic = "BattleMusic";
inline constexpr std::string_view kBattleStartVoice = "BattleStartVoice";
inline constexpr std::string_view kMissileLaunch = "MissileLaunch";
inline constexpr std::string_view kBeamHum = "BeamHum";  ///< loops seamlessly
inline constexpr std::string_view kNuclearBlast = "NuclearBlast";
}  // namespace Sounds

}  // namespace orv
