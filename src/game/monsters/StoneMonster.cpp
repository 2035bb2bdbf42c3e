/*
 * Supplies the rock monster's health, movement, bolts and coin reward to the Monster base class.
 * Movement goes through Place twice, first for position and then for rotation, so the turn is
 * measured from where the step ended.
 */
#include "game/monsters/StoneMonster.hpp"

#include <algorithm>
#include <string>

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "game/weapons/Laser.hpp"

namespace orv {

namespace {
constexpr float kMinDirectionSquared = 1e-10f;
}

void StoneMonster::StartHealth() {
    // Health is raised only where it is owned; elsewhere just the maximum is worked out.
    if (OwnsHealth()) {
        health = health + 10.0f * LVL;
        MaxHealth = health;
    } else {
        MaxHealth = StartingHealth() + 10.0f * LVL;
    }
}

void StoneMonster::MoveAndFace(Vec3 target, float step, float turn) {
    const Vec3 moved = MoveTowards(transform().position(), target, step);
    Place(moved, transform().rotation());
    Vec3 direction = target - moved;
    // Dropping the height keeps the monster upright. A target straight above leaves nothing to
    // face, so the method returns with the rotation unchanged.
    direction.y = 0.0f;
    if (glm::dot(direction, direction) < kMinDirectionSquared) return;
    const Quat facing = Slerp(transform().rotation(), LookRotation(direction), turn);
    Place(transform().position(), facing);
}

float StoneMonster::PrepareBolt(GameObject& bolt, Laser& laser) {
    bolt.transform().SetLocalScale(Vec3(LVL + 1.0f));
    laser.SetDamage(5.0f * LVL, "Stone Monster LVL" + FormatGeneral(LVL));
    return 2.0f * LVL + 50.0f;
}

int StoneMonster::CoinsOnDeath() const {
    // Pairs of coins: one pair per ten levels, and always at least one.
    const int n = static_cast<int>(LVL / 10.0f);
    // LVL 9 gives n = 0 and so 2 coins; LVL 35 gives n = 3 and so 6.
    return 2 * std::max(1, n);
}

}  // namespace orv
