#pragma once
// The stand-in for the login screen and the hangar: a pilot name, a ship type and level, and
// a button into the battle. It writes the profile the way the real screens will.
#include "engine/Component.hpp"
#include "engine/Handle.hpp"

namespace orv {

class Dropdown;
class InputField;
class Text;

class LobbyScreen final : public Component {
public:
    Handle<InputField> nameField;
    Handle<Dropdown> typeDropdown;
    Handle<Dropdown> levelDropdown;
    Handle<Text> messageText;
    int battleScene = 2;

    void Start() override;
    void Update(float dt) override;
    /// Stores the choices in the profile and loads the battle.
    void EnterBattle();
};

}  // namespace orv
