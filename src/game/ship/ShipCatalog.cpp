/*
 * Turns a ship's type and level, both floats compared exactly, into names, salvo sizes and battle
 * stats. ComputeShipStats reads the upgrade levels from the profile and shares the health and
 * damage formulas with callers that have no profile. An unknown variant gets an empty name, while
 * the number tables fall back to their lowest entry.
 */
#include "game/ship/ShipCatalog.hpp"

#include "engine/store/ProfileKeys.hpp"
#include "engine/store/ProfileStore.hpp"

namespace orv {

int ShipLevelIndex(float level) {
    for (int i = 0; i < static_cast<int>(kShipLevels.size()); ++i) {
        if (level == kShipLevels[static_cast<std::size_t>(i)]) return i;
    }
    return -1;
}

std::string_view ShipTypeName(float type) {
    if (type == 0.0f) return "Serenity";
    if (type == 1.0f) return "X-wing";
    if (type == 2.0f) return "Yamato";
    return {};
}

std::string ShipTemplateName(ShipVariant v) {
    // Both halves must be known, or the name is empty. The prefix is "Xwing", without the hyphen
    // that ShipTypeName shows.
    const int li = ShipLevelIndex(v.level);
    if (li < 0) return {};
    const char* prefix = v.type == 0.0f   ? "Serenity"
                         : v.type == 1.0f ? "Xwing"
                         : v.type == 2.0f ? "Yamato"
                                          : nullptr;
    if (!prefix) return {};
    return std::string(prefix) +
           std::to_string(static_cast<int>(kShipLevels[static_cast<std::size_t>(li)]));
}

int MissileSalvoSize(float level) {
    if (level == 20.0f) return 2;
    if (level == 40.0f) return 4;
    if (level == 60.0f) return 6;
    if (level == 80.0f) return 8;
    if (level == 100.0f) return 20;
    return 1;
}

float SelfRepairThreshold(float level) {
    if (level == 20.0f) return 0.2f;
    if (level == 40.0f) return 0.4f;
    if (level == 60.0f) return 0.6f;
    if (level == 80.0f) return 0.8f;
    if (level == 100.0f) return 0.99f;
    return 0.1f;
}

float ShipLaserDamage(float L, float T, float damageLevel) {
    // At level 40 with damage upgrade 5, a Yamato deals 805 and the other types 405.
    return T == 2.0f ? L * 20.0f + damageLevel : L * 10.0f + damageLevel;
}

float ShipMaxHealth(float L, float T, float healthLevel) {
    // For type 0 each health upgrade counts tenfold: at level 20 with upgrade 3 it gets 20 * 310 +
    // 100 = 6300, another type 20 * 40 + 100 = 900.
    const float h = T == 0.0f ? healthLevel * 10.0f : healthLevel;
    return L * ((h + 1.0f) * 10.0f) + 100.0f;
}

ShipStats ComputeShipStats(float L, float T, const ProfileStore& p, float templateReloadTime) {
    ShipStats s;
    s.maxHealth = ShipMaxHealth(L, T, p.GetFloat(ProfileKeys::kMaxHealthLevel, 0.0f));
    const float speedLevel = p.GetFloat(ProfileKeys::kSpeedLevel, 0.0f);
    s.forceMagnitude = T == 2.0f ? speedLevel * 0.25f + 1.0f : speedLevel / 5.0f + 1.0f;
    s.laserSpeed = L * ((p.GetFloat(ProfileKeys::kLaserSpeedLevel, 0.0f) + 1.0f) * 3.0f) + 50.0f;
    s.laserDamage = ShipLaserDamage(L, T, p.GetFloat(ProfileKeys::kDamageLevel, 0.0f));
    s.maxEnergy = L * ((p.GetFloat(ProfileKeys::kEnergyLevel, 0.0f) + 1.0f) * 5.0f) + 1.0f + 100.0f;
    // Each reload upgrade takes 0.1 off the template's time.
    s.reloadTime = templateReloadTime + p.GetFloat(ProfileKeys::kReloadLevel, 0.0f) / -10.0f;
    return s;
}

}  // namespace orv
