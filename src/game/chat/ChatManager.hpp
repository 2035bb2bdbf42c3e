#pragma once
// A pilot's chat front end, hung under the HUD canvas of the pilot's ship. It holds the input
// field; a sent line travels as a short-lived chat-signal object whose replicated text every
// peer writes into the logs of its ships. Its start-up sends the pilot's arrival line.
#include <string>

#include "engine/Handle.hpp"
#include "engine/TemplateRef.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class GameObject;
class InputField;
class SpaceshipController;
class Text;

class ChatManager final : public NetworkBehaviour {
public:
    Handle<InputField> chatInputField;
    /// The field and its send button: shown only while the pilot is typing a line and no menu
    /// is open over the HUD.
    Handle<GameObject> chatBox;
    Handle<Text> chatHistoryText;
    std::string playerName;
    TemplateRef ChatObjectCollider;

    Rpc<> RPC_FireMsg{this, &ChatManager::FireMsg, RpcSources::InputAuthority, RpcTargets::All};

    void Start() override;
    /// The pilot's keys: Return or T opens the field, Return sends, Escape cancels. The
    /// settings menu closes the field (keeping what was typed) and nothing opens it there.
    void Update(float dt) override;
    /// A field closed by its ship's end gives the keyboard back to the next screen.
    void OnDestroy() override;

    /// The name of the ship above this chat manager, or "Unknown Player".
    std::string GetPlayerName() const;
    /// Sends the field's line (the send button's action) and empties the field.
    void FireMessage();
    /// Appends a blank and `msgg` to the history text.
    void MessageReach(const std::string& msgg);

private:
    void FireMsg();
    SpaceshipController* Ship() const;
    void OpenField();
    void CloseField();
    bool MenuOpen() const;
    void ShowBox(bool shown);

    bool holdsKeyboard_ = false;  // this chat manager put the input into text entry
};

}  // namespace orv
