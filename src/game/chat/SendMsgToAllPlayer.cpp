/*
 * Delivers one chat line into the logs of the ships on this peer. Start runs the delivery a single
 * time: LineToShow finds the ship steered by the signal's input authority, checks that the text
 * begins with that ship's name, asks the flood guard for room and returns the quoted line, or an
 * empty string that ends the delivery. Update then only counts time until the object can go. The
 * text has to be set before Start, since a later change would not be delivered.
 */
#include "game/chat/SendMsgToAllPlayer.hpp"

#include <vector>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "game/chat/ChatFloodGuard.hpp"
#include "game/chat/ChatText.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv {

// The sender's name and " : " are part of the text, so they use up some of its 64 characters and a
// long name leaves less room for words.
void SendMsgToAllPlayer::SetMSG(const std::string& msg) {
    shooterName = FixedString64(msg);
    runtime().log().Console("[SendMsgToAllPlayer] Message set: " + shooterName.get().str());
}

void SendMsgToAllPlayer::Start() {
    runtime().log().Console("[SendMsgToAllPlayer] Script started on: " + gameObject().name());
    SendMessageToPlayers();
}

std::string SendMsgToAllPlayer::LineToShow() {
    Log& log = runtime().log();
    const std::string text = shooterName.get().str();
    const PlayerId sender = Object() ? Object()->InputAuthority() : kNoPlayer;
    // The line names its sender; it is shown only when that is the player whose peer sent it.
    const SpaceshipController* senderShip = nullptr;
    for (SpaceshipController* ship : scene().FindObjectsOfType<SpaceshipController>()) {
        if (ship->Object() && sender.IsValid() && ship->Object()->InputAuthority() == sender) {
            senderShip = ship;
            break;
        }
    }
    // Without a ship the claimed prefix is empty and would match any text, so the null test below
    // has to come first. For a pilot named Ann the prefix is "Ann : ": "Ann : hi" passes and "Bo :
    // hi" is refused.
    const std::string claimed = senderShip ? senderShip->NetworkPlayerName.get().str() + " : " : "";
    if (!senderShip || text.compare(0, claimed.size(), claimed) != 0) {
        log.Warning("[SendMsgToAllPlayer] A line from player " + std::to_string(sender.value) +
                    " that does not begin with its own pilot's name is not shown.");
        return {};
    }
    // Asked after the name check, so a line refused for its name never reaches the guard.
    if (!ChatFloodGuard::Of(runtime()).Accept(sender, runtime().time().time)) {
        log.Warning("[SendMsgToAllPlayer] Player " + std::to_string(sender.value) +
                    " sends lines too fast; this one is not shown.");
        return {};
    }
    return QuotedChatLine(senderShip->NetworkPlayerName.get().str(), text);
}

void SendMsgToAllPlayer::SendMessageToPlayers() {
    Log& log = runtime().log();
    std::vector<std::string> served;
    const std::vector<NetworkObject*> objects = scene().FindObjectsOfType<NetworkObject>();
    log.Console("[SendMsgToAllPlayer] Sending message to all players. Found " +
                std::to_string(objects.size()) + " network objects.");
    const std::string line = LineToShow();
    if (line.empty()) return;
    for (NetworkObject* o : objects) {
        GameObject& object = o->gameObject();
        if (!object.CompareTag("Player")) continue;
        log.Console("[SendMsgToAllPlayer] Adding message to: " + object.name() +
                    " Message: " + shooterName.get().str());
        // A name is recorded only once a ship got the line, so a tagged object without a ship does
        // not block a later one of the same name.
        if (std::find(served.begin(), served.end(), object.name()) != served.end()) continue;
        SpaceshipController* ship = object.GetComponent<SpaceshipController>();
        if (!ship) continue;
        ship->AddLog("\r\n <color=green>" + line + " </color>");
        log.Console("[SendMsgToAllPlayer] Message sent to " + object.name());
        served.push_back(object.name());
    }
}

void SendMsgToAllPlayer::Update(float dt) {
    // The test comes before the addition: with an interval of 1 and frames of 0.4, three frames
    // bring the count to 1.2 and the fourth removes the object.
    if (elapsedTime < messageInterval) {
        elapsedTime += dt;
        return;
    }
    runtime().log().Console("[SendMsgToAllPlayer] Message sending complete.");
    // The sender's peer takes the signal out of the session as well, so that it is not kept
    // for the session's lifetime and handed to every player who joins later.
    if (Object() && HasStateAuthority() && session() && session()->Despawn(*Object())) return;
    // Peers without state authority come here, as does the holder of it when Despawn returns
    // false.
    scene().Destroy(gameObject());
}

}  // namespace orv
