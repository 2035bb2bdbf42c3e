/*
 * Fills the pilot form from the stored profile, then on Return or a call to EnterBattle writes the
 * form back and loads the battle. Start shows a message left by the last battle, and EnterBattle
 * erases it. Widgets are reached through handles that may be unset, so they are tested before use.
 */
#include "content/lobby/LobbyScreen.hpp"

#include <algorithm>

#include "core/ShipVariant.hpp"
#include "engine/Runtime.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"

namespace orv {

void LobbyScreen::Start() {
    ProfileStore& profile = runtime().profile();
    std::string name = profile.GetString(ProfileKeys::kPlayerName, "");
    // Not stored until EnterBattle, so an unused guest name is drawn anew next time.
    if (name.empty()) name = "Guest" + std::to_string(runtime().random().Range(1000, 10000));
    if (nameField) nameField->SetTextWithoutNotify(name);
    if (typeDropdown)
        typeDropdown->SetValueWithoutNotify(
            static_cast<int>(profile.GetFloat(ProfileKeys::kShipType, 0.0f)));
    if (levelDropdown) {
        const float level = profile.GetFloat(ProfileKeys::kShipLevel, 1.0f);
        for (std::size_t i = 0; i < kShipLevels.size(); ++i) {
            // Exact comparison works for levels saved from this same table; another value leaves
            // the dropdown as it was.
            if (kShipLevels[i] == level) levelDropdown->SetValueWithoutNotify(static_cast<int>(i));
        }
    }
    // Why the last battle ended, when it ended on its own.
    const std::string why = runtime().settings().Get("SessionMessage");
    if (messageText && !why.empty()) messageText->text = "<color=orange>" + why + "</color>";
}

void LobbyScreen::Update(float) {
    if (runtime().input().GetKeyDown(Key::Return)) EnterBattle();
}

void LobbyScreen::EnterBattle() {
    ProfileStore& profile = runtime().profile();
    const std::string name = nameField ? nameField->text() : std::string();
    // Checked before the first write, so a refused entry leaves the profile untouched.
    if (name.empty()) {
        if (messageText) messageText->text = "<color=red>Type a pilot name first.</color>";
        return;
    }
    profile.SetString(ProfileKeys::kPlayerName, name);
    profile.SetFloat(ProfileKeys::kShipType,
                     typeDropdown ? static_cast<float>(typeDropdown->value()) : 0.0f);
    const int levelIndex = levelDropdown ? levelDropdown->value() : 0;
    // The clamp keeps the index within the table: 7 becomes 5.
    profile.SetFloat(ProfileKeys::kShipLevel,
                     kShipLevels[static_cast<std::size_t>(std::clamp(levelIndex, 0, 5))]);
    // Flushed before the scene changes, so the choices are stored by the time the battle loads.
    profile.Flush();
    runtime().settings().Erase("SessionMessage");
    if (messageText) messageText->text = "Entering the battle...";
    runtime().LoadScene(battleScene);
}

}  // namespace orv
