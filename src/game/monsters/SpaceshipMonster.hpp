#pragma once
// The hostile ship: its bar starts below full, it turns in all three axes before it moves,
// and its bolts are faster and carry its own name.
#include "game/monsters/Monster.hpp"

namespace orv {

class SpaceshipMonster final : public Monster {
public:
    SpaceshipMonster() : Monster("SpaceshipMonster") {}

protected:
    void StartHealth() override;
    void BeforeSearch() override { UpdateHealthBar(); }
    void MoveAndFace(Vec3 target, float step, float turn) override;
    const char* AttackLine() const override {
        return "SpaceshipMonster is attacking the spaceship!";
    }
    float PrepareBolt(GameObject& bolt, Laser& laser) override;
    int CoinsOnDeath() const override { return 1; }
};

}  // namespace orv
