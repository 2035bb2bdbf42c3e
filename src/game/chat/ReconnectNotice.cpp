/*
 * Turns a lost or resumed connection into one coloured log line. Both callbacks go through
 * Announce, which finds the pilot's name by the ship's input authority, formats it with Line and
 * adds the result to each ship tagged "Player".
 */
#include "game/chat/ReconnectNotice.hpp"

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "game/chat/ChatText.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/NetworkObject.hpp"

namespace orv {

std::string ReconnectNotice::Line(const std::string& name, const std::string& what) {
    // The name is the pilot's own text: no markup of it may reach the other lines.
    return "\r\n <color=#87CEEB>" + SafeChatLine(name) + " " + what + "</color>";
}

void ReconnectNotice::PlayerLost(PlayerId player) {
    Announce(player, "lost the connection");
}

void ReconnectNotice::PlayerResumed(PlayerId player) {
    Announce(player, "reconnected");
}

void ReconnectNotice::Announce(PlayerId player, const std::string& what) {
    std::string name;
    const auto ships = runtime().scene().FindObjectsOfType<SpaceshipController>();
    for (SpaceshipController* s : ships) {
        if (s->Object() && s->Object()->InputAuthority() == player) {
            name = s->GetPlayerName();
            break;
        }
    }
    // Covers both a player without a ship in the scene and a ship with an empty name; player 3
    // becomes "Player 3".
    if (name.empty()) name = "Player " + std::to_string(player.value);
    const std::string line = Line(name, what);
    runtime().log().Console("[ReconnectNotice] " + name + " " + what);
    // Reuses the list gathered for the name search, now filtered by tag.
    for (SpaceshipController* s : ships)
        if (s->gameObject().CompareTag("Player")) s->AddLog(line);
}

}  // namespace orv
