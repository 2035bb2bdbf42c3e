#pragma once
// A simple pilot for headless runs. It fights the nearest other ship when one is near: turns
// towards it, closes in, circles it and fires when it lies ahead. With no ship near it flies
// through the nearest coin, or else hunts a monster from beyond the monster's reach. It drives
// the same input a player would.
#include "core/Math.hpp"
#include "engine/input/Input.hpp"

namespace orv {

class Runtime;
class SpaceshipController;

class BotPilot final : public InputSource {
public:
    explicit BotPilot(Runtime& runtime) : runtime_(runtime) {}
    void Poll(Input& input, double now) override;

    float fireConeDegrees = 12.0f;    ///< fires when the target is this close to the nose
    float keepDistance = 25.0f;       ///< stops closing in this close to a ship
    float cruiseSpeed = 40.0f;        ///< fastest approach, units per second
    float fireRange = 400.0f;         ///< fires only at targets this close
    float circleRange = 100.0f;       ///< circles a ship once this close
    double strafeSeconds = 4.0;       ///< how long it circles one way before turning back
    float shipNearRange = 800.0f;     ///< a ship this close is fought before monsters and coins
    float coinRange = 250.0f;         ///< coins this close are collected before monsters
    float monsterStandOff = 15.0f;    ///< units kept beyond a monster's detection range
    float monsterConeDegrees = 2.0f;  ///< aim needed to fire at a monster, which is small

private:
    /// What the pilot steers for this frame.
    struct Goal {
        Vec3 position{0.0f};
        Vec3 velocity{0.0f};
        float keep = 0.0f;  ///< distance to hold; negative flies through
        bool fire = false;
        bool circle = false;
        float cone = 0.0f;  ///< fires when the aim error is below this, in degrees
    };
    bool ChooseGoal(SpaceshipController& own, Goal& goal) const;

    Runtime& runtime_;
};

}  // namespace orv
