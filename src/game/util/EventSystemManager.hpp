#pragma once
// Keeps one UI input dispatcher active: the one on the pilot's own ship. Placed in a ship's
// object tree; when it starts it turns every event system off, then turns on the one under
// the object named after the ship's pilot.
#include "net/NetworkBehaviour.hpp"

namespace orv {

class EventSystemManager final : public NetworkBehaviour {
public:
    void Start() override;
};

}  // namespace orv
