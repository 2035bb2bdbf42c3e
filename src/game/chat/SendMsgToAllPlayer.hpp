#pragma once
// The chat signal: a short-lived networked object whose replicated text carries one chat line.
// On every peer where it starts it writes the line into the log of each ship there, once per
// distinct ship name, then it removes itself after `messageInterval` seconds.
#include <string>

#include "core/FixedString.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class SendMsgToAllPlayer final : public NetworkBehaviour {
public:
    Networked<FixedString64> shooterName{this};
    float elapsedTime = 0;
    float messageInterval = 1;

    /// Sets the message text, cut to 64 characters.
    void SetMSG(const std::string& msg);
    /// Writes the message into the log of every ship present on this peer.
    void SendMessageToPlayers();

    void Start() override;
    void Update(float dt) override;

private:
    /// The line as this peer shows it, or "" when it is not to be shown (not from the player
    /// it names, or over that player's share of the log).
    std::string LineToShow();
};

}  // namespace orv
