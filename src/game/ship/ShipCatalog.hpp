#pragma once
// The ship catalog: three types at six levels, and what type and level change in battle.
#include <string>
#include <string_view>

#include "core/ShipVariant.hpp"

namespace orv {

class ProfileStore;

/// Index 0-5 of a level among 1, 20, 40, 60, 80, 100 (exact comparison), or -1.
int ShipLevelIndex(float level);

/// "Serenity", "X-wing" or "Yamato"; empty for an unknown type.
std::string_view ShipTypeName(float type);

/// Template name of a variant ("Serenity1", "Xwing60", "Yamato100"), or empty when the
/// variant is not one of the eighteen.
std::string ShipTemplateName(ShipVariant variant);

/// Fraction of the maximum health below which the hull repairs itself.
float SelfRepairThreshold(float level);

/// Missiles in one X-wing salvo at ship level `level` (exact comparison): 2, 4, 6, 8 and 20
/// at levels 20 to 100, 1 at level 1 and at any other value.
int MissileSalvoSize(float level);

/// The highest upgrade level a ship's stats are taken to come from when another peer judges
/// them: 10,000 levels of one track cost about 500 million coins (n × 10 + 20 each), far
/// beyond what any pilot earns.
inline constexpr float kMaxUpgradeLevel = 10000.0f;

/// `laserDamage` of type `type` at level `level` with damage upgrade `damageLevel`.
float ShipLaserDamage(float level, float type, float damageLevel);
/// `MaxHealth` of type `type` at level `level` with health upgrade `healthLevel`.
float ShipMaxHealth(float level, float type, float healthLevel);

/// The pilot's stats, computed at start-up from the variant and the profile's upgrade levels.
struct ShipStats {
    float maxHealth = 0;
    float forceMagnitude = 0;
    float laserSpeed = 0;
    float laserDamage = 0;
    float maxEnergy = 0;
    float reloadTime = 0;
};

/// Stats for level `level` and type `type`; `templateReloadTime` is the template's base.
ShipStats ComputeShipStats(float level, float type, const ProfileStore& profile,
                           float templateReloadTime);

}  // namespace orv
