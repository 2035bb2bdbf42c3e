#pragma once
// A simple pilot for headless runs: turns towards the nearest other ship, closes in, circles it
// and fires the main weapon when the target lies ahead, and the special weapon (beam or heavy
// missile) when the target is at the weapon's range. It drives the same input a player would.
#include "engine/input/Input.hpp"

namespace orv {

class Runtime;

class BotPilot final : public InputSource {
public:
    explicit BotPilot(Runtime& runtime) : runtime_(runtime) {}
    void Poll(Input& input, double now) override;

    float fireConeDegrees = 12.0f;  ///< fires when the target is this close to the nose
    float keepDistance = 25.0f;     ///< stops closing in this close to the target
    float cruiseSpeed = 40.0f;      ///< fastest approach, units per second
    float fireRange = 400.0f;       ///< fires only at targets this close
    /// The beam moves off at the laser speed and first bites a second after launch: it is
    /// fired at targets between these distances. The heavy missile is fired within fireRange.
    float beamMinRange = 60.0f;
    float beamMaxRange = 280.0f;
    float beamConeDegrees = 2.0f;  ///< the beam is narrow: it waits for a steadier aim
    float circleRange = 100.0f;    ///< circles the target once this close
    double strafeSeconds = 4.0;    ///< how long it circles one way before turning back

private:
    Runtime& runtime_;
};

}  // namespace orv
