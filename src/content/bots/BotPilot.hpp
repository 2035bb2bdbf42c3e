#pragma once
// A simple pilot for headless runs. It fights the nearest other ship when one is near: turns
// towards it, closes in, circles it and fires when it lies ahead. With no ship near it flies
// through the nearest coin, or else hunts a monster from beyond the monster's reach. It drives
// the same input a player would. It fires the special weapon (beam or heavy missile) when the
// target is at that weapon's range. Back in the hangar after its ship was lost, it presses
// "Enter battle" after a short wait, as a player who wants another round would.
#include <vector>

#include "core/Math.hpp"
#include "engine/Handle.hpp"
#include "engine/input/Input.hpp"

namespace orv {

class GameObject;
class Runtime;
class SpaceshipController;

class BotPilot final : public InputSource {
public:
    explicit BotPilot(Runtime& runtime) : runtime_(runtime) {}
    void Poll(Input& input, double now) override;
    /// What it steers for now (a ship, a coin or a monster), or null.
    GameObject* target() const { return goal_.target.Get(); }

    float fireConeDegrees = 12.0f;  ///< fires when the target is this close to the nose
    float keepDistance = 25.0f;     ///< stops closing in this close to a ship
    float cruiseSpeed = 40.0f;      ///< fastest approach, units per second
    float fireRange = 400.0f;       ///< fires only at targets this close
    /// The beam moves off at the laser speed and first bites a second after launch: it is
    /// fired at targets between these distances. The heavy missile is fired within fireRange.
    float beamMinRange = 60.0f;
    float beamMaxRange = 280.0f;
    float beamConeDegrees = 4.0f;     ///< the beam is narrow: it waits for a steadier aim
    float beamHoldDistance = 120.0f;  ///< where a Serenity with its beam ready holds off
    float circleRange = 100.0f;       ///< circles a ship once this close
    double strafeSeconds = 4.0;       ///< how long it circles one way before turning back
    float shipNearRange = 800.0f;     ///< a ship this close is fought before monsters and coins
    float coinRange = 250.0f;         ///< coins this close are collected before monsters
    float monsterStandOff = 15.0f;    ///< units kept beyond a monster's detection range
    float monsterConeDegrees = 2.0f;  ///< aim needed to fire at a monster, which is small
    double rethinkSeconds = 0.25;     ///< how often it looks for a better target
    double coinPatienceSeconds = 8;   ///< a coin not reached in this time is left alone
    double hangarSeconds = 3;         ///< how long it stays in the hangar before a new round

private:
    /// What the pilot steers for: a ship, a coin or a monster, followed from frame to frame.
    struct Goal {
        Handle<GameObject> target;
        float keep = 0.0f;  ///< distance to hold; negative flies through
        bool fire = false;
        bool circle = false;
        float cone = 0.0f;  ///< fires when the aim error is below this, in degrees
        bool coin = false;
    };
    static Goal MakeGoal(GameObject& target, float keep, bool fire, bool circle, float cone);
    bool ChooseGoal(SpaceshipController& own, Goal& goal) const;
    bool GaveUp(const GameObject& coin) const;
    /// In the hangar: presses "Enter battle" once it has been there hangarSeconds.
    void InHangar(double now);

    Runtime& runtime_;
    Handle<SpaceshipController> own_;
    Goal goal_;
    double chosenAt_ = -1e9;
    Handle<GameObject> chasing_;
    double chasingSince_ = 0;
    std::vector<Handle<GameObject>> givenUp_;
    double hangarSince_ = -1.0;  // when it found itself in the hangar; negative: not there
};

}  // namespace orv
