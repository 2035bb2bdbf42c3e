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
inline constexpr std::string_view kChatManager = "ChatManager";  ///< a pilot's chat front end
/// A chat line in flight; the radar passes over objects named so.
inline constexpr std::string_view kChatSignal = "ChatSignal";

}  // namespace orv::Templates
