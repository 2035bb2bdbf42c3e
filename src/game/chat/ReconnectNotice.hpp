#pragma once
// Writes a line into every ship's log when a pilot's link drops and when the pilot comes back
// to the same ship, in the colour of the arrival announcement: "\r\n <color=#87CEEB>N lost the
// connection</color>" and "\r\n <color=#87CEEB>N reconnected</color>". A return is never an
// arrival: the ship, its name tag and its chat manager stay as they were.
#include <string>

#include "engine/Component.hpp"
#include "net/Session.hpp"

namespace orv {

class ReconnectNotice final : public Component, public PlayerReturnHandler {
public:
    void PlayerLost(PlayerId player) override;
    void PlayerResumed(PlayerId player) override;

    /// The line for pilot `name` and `what` ("reconnected", "lost the connection").
    static std::string Line(const std::string& name, const std::string& what);

private:
    void Announce(PlayerId player, const std::string& what);
};

}  // namespace orv
