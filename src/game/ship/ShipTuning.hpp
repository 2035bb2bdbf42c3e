#pragma once
// The numbers of the pilot's fixed step and the laser: what flying, boosting, repairing and
// firing cost, and the thresholds of the warnings. Per-level numbers live in ShipCatalog.
#include <cstddef>

namespace orv::ShipTuning {

/// Energy spent per second by flying at all, input or not.
inline constexpr float kEnergyDrainPerSecond = 0.1f;
/// Energy spent per second of boost, from the R key or the pad's speed region alike.
inline constexpr float kBoostEnergyPerSecond = 0.2f;
/// Health regained, and energy paid for it, per second while the hull repairs itself.
inline constexpr float kRepairPerSecond = 0.8f;
/// Energy one laser shot costs.
inline constexpr float kLaserShotEnergy = 1.0f;
/// Energy one missile salvo attempt costs, with a target or without.
inline constexpr float kMissileSalvoEnergy = 1.0f;
/// Energy one beam shot costs.
inline constexpr float kBeamShotEnergy = 1.0f;
/// The heavy missile's damage over the ship's laser damage (it replaces the template's).
inline constexpr float kHeavyMissileBonusDamage = 5000.0f;
/// Launch points of a salvo: the muzzle and its nineteen extra points.
inline constexpr int kMissileLaunchPoints = 20;

/// Energy below which the low-energy warning sounds.
inline constexpr float kLowEnergy = 20.0f;
/// Fraction of the maximum health at or below which the alarm sounds.
inline constexpr float kAlarmHealthFraction = 0.2f;
/// Seconds from the hull starting to repair to the low-health sound.
inline constexpr float kLowHealthSoundDelay = 1.0f;

/// Log length in characters past which the log is emptied.
inline constexpr std::size_t kMaxLogCharacters = 3000;

/// Pitch limit of the look, in degrees either side of level.
inline constexpr float kMaxPitchDegrees = 90.0f;
/// An X-wing's thrust is its level divided by this, times the thrust asked for.
inline constexpr float kXwingThrustLevelDivisor = 10.0f;
/// How long the mark of a hit's direction takes to fade, in seconds.
inline constexpr float kHitMarkSeconds = 1.2f;

}  // namespace orv::ShipTuning
