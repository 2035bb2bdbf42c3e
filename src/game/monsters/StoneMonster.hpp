#pragma once
// The rock monster: gains 10 health per level at start, turns only about the vertical axis,
// and fires bolts that grow with its level.
#include "game/monsters/Monster.hpp"

namespace orv {

class StoneMonster final : public Monster {
public:
    StoneMonster() : Monster("StoneMonster") {}

protected:
    void StartHealth() override;
    void MoveAndFace(Vec3 target, float step, float turn) override;
    const char* AttackLine() const override { return "StoneMonster is attacking the spaceship!"; }
    float PrepareBolt(GameObject& bolt, Laser& laser) override;
    int CoinsOnDeath() const override;
};

}  // namespace orv
