/*
 * Lets a ship's player type a chat line and sends it by spawning a network object that carries the
 * text. Update runs the input field on the peer with input authority: it opens the field, feeds it
 * typed characters, and sends or discards the line. FireMsg reads the line straight from the
 * field, so the text must stay there until the send call has been made. The input's text-entry
 * flag and holdsKeyboard_ change together in OpenField and CloseField.
 */
#include "game/chat/ChatManager.hpp"

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/input/Input.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/chat/SendMsgToAllPlayer.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv {

SpaceshipController* ChatManager::Ship() const {
    return gameObject().GetComponentInParent<SpaceshipController>();
}

std::string ChatManager::GetPlayerName() const {
    const SpaceshipController* ship = Ship();
    return ship ? ship->NetworkPlayerName.get().str() : std::string("Unknown Player");
}

void ChatManager::Start() {
    // The name is read once here; lines sent later carry this copy.
    playerName = GetPlayerName();
    // The greeting is placed in the field because FireMessage sends whatever the field holds.
    if (InputField* field = chatInputField.Get())
        field->SetText(" \r\n <color=#87CEEB>" + playerName + " In Galaxy</color>");
    FireMessage();
}

void ChatManager::FireMessage() {
    RPC_FireMsg();
    if (InputField* field = chatInputField.Get()) field->SetText("");
}

void ChatManager::FireMsg() {
    InputField* field = chatInputField.Get();
    if (!field || field->text().empty()) return;
    SpaceshipController* ship = Ship();
    Session* s = session();
    if (!ship || !s || ChatObjectCollider.empty() || !Object()) {
        runtime().log().Warning(
            "[ChatManager] No ship above the chat manager; the line is not sent.");
        return;
    }
    const Transform* muzzle = ship->laserSpawnPoint.Get();
    // A ship without a laser spawn point sends from its own position and rotation.
    const Vec3 position = muzzle ? muzzle->position() : ship->transform().position();
    const Quat rotation = muzzle ? muzzle->rotation() : ship->transform().rotation();
    NetworkObject* signal =
        s->Spawn(ChatObjectCollider.name, position, rotation, Object()->InputAuthority());
    if (!signal) return;
    if (auto* msg = signal->gameObject().GetComponent<SendMsgToAllPlayer>())
        msg->SetMSG(playerName + " : " + field->text());
}

void ChatManager::MessageReach(const std::string& msgg) {
    if (Text* history = chatHistoryText.Get()) history->text += " " + msgg;
}

void ChatManager::OpenField() {
    if (InputField* field = chatInputField.Get()) field->ActivateInputField();
    runtime().input().SetTextEntry(true);
    holdsKeyboard_ = true;
}

void ChatManager::CloseField() {
    if (InputField* field = chatInputField.Get()) field->DeactivateInputField();
    runtime().input().SetTextEntry(false);
    holdsKeyboard_ = false;
}

void ChatManager::OnDestroy() {
    // Released only if this chat took it; otherwise the input would stay in text entry after the
    // chat is gone.
    if (holdsKeyboard_) runtime().input().SetTextEntry(false);
}

void ChatManager::Update(float /*dt*/) {
    if (!HasInputAuthority()) return;
    InputField* field = chatInputField.Get();
    if (!field) return;
    Input& input = runtime().input();
    const bool menuOpen = MenuOpen();
    // An open menu takes the keyboard away but keeps the unsent text, unlike Escape below.
    if (menuOpen && field->isFocused()) CloseField();
    if (!field->isFocused()) {
        if (holdsKeyboard_) CloseField();  // the field lost focus another way
        // The return below skips typing for this frame, so the T that opens the field is not
        // entered into it.
        if (!menuOpen && (input.GetKeyDown(Key::Return) || input.GetKeyDown(Key::T))) OpenField();
        ShowBox(field->isFocused());
        return;
    }
    ShowBox(true);
    if (!input.textEntry()) OpenField();  // focused by a click or a tap
    if (input.GetTypingKeyDown(Key::Escape)) {
        field->SetText("");
        CloseField();
        ShowBox(false);
        return;
    }
    // Several Backspace presses can fall within one frame, and each removes its own character.
    for (int n = input.GetTypingKeyPresses(Key::Backspace); n > 0; --n) field->Backspace();
    field->Type(input.inputString());
    // Checked after typing, so characters that arrive in the same frame as Return still go out
    // with the line.
    if (input.GetTypingKeyDown(Key::Return)) {
        FireMessage();
        CloseField();
        ShowBox(false);
    }
}

bool ChatManager::MenuOpen() const {
    const SpaceshipController* ship = Ship();
    return ship && ship->ESC && ship->ESC->activeSelf();
}

void ChatManager::ShowBox(bool shown) {
    // Update calls this every frame, so the box is switched only when its state differs.
    if (GameObject* box = chatBox.Get(); box && box->activeSelf() != shown) box->SetActive(shown);
}

}  // namespace orv
