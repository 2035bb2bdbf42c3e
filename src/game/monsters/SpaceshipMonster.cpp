/*
 * Supplies the hostile ship's own maximum health, movement and bolt strength to the Monster base
 * class, scaled by LVL where strength is concerned.
 */
#include "game/monsters/SpaceshipMonster.hpp"

#include "engine/GameObject.hpp"
#include "game/weapons/Laser.hpp"

namespace orv {

namespace {
constexpr float kMinDirectionSquared = 1e-10f;
}

void SpaceshipMonster::StartHealth() {
    // The health itself is left alone, so the bar starts below full.
    MaxHealth = StartingHealth() + 10.0f * LVL;
}

void SpaceshipMonster::MoveAndFace(Vec3 target, float step, float turn) {
    const Vec3 from = transform().position();
    const Vec3 direction = target - from;
    Quat facing = transform().rotation();
    // Too close to the target there is no usable heading, so the ship keeps its present rotation.
    if (glm::dot(direction, direction) >= kMinDirectionSquared)
        facing = Slerp(facing, LookRotation(direction), turn);
    Place(MoveTowards(from, target, step), facing);
}

float SpaceshipMonster::PrepareBolt(GameObject& /*bolt*/, Laser& laser) {
    laser.SetDamage(5.0f * LVL, monsterName);
    // At LVL 3 the bolt deals 15 damage and this returns 130.
    return 10.0f * LVL + 100.0f;
}

}  // namespace orv
