#pragma once
// Numbers of the ships' missile and beam weapons.

namespace orv {

/// Missiles in one X-wing salvo at ship level `level` (exact comparison): 2, 4, 6, 8 and 20
/// at levels 20 to 100, 1 at level 1 and at any other value.
int MissileSalvoSize(float level);

/// The heavy missile's damage over the ship's laser damage.
inline constexpr float kHeavyMissileBonusDamage = 5000.0f;

/// Launch points of a salvo: the muzzle and its nineteen extra points.
inline constexpr int kMissileLaunchPoints = 20;

}  // namespace orv
