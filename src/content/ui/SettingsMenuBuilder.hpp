#pragma once
// Builds a screen's settings menu: the hidden "ESC" panel with master and music volume
// sliders, the track dropdown and the buttons, the looping music player, and the
// SettingsMenu component that drives them. A screen instantiates it in a few lines:
//
//     SettingsMenu& menu = BuildSettingsMenu(scene, canvas, {.backLabel = "Back"});
//     screen.menu = menu;                       // the screen runs its start-up steps on it
#include <functional>
#include <string>
#include <vector>

namespace orv {

class Button;
class GameObject;
class Scene;
class SettingsMenu;

struct SettingsMenuAction {
    std::string name;   ///< object name of the button
    std::string label;  ///< what the button reads
    std::function<void()> onClick;
    /// Called with the button once it is made (to show or hide it later).
    std::function<void(Button&)> built = {};
};

struct SettingsMenuOptions {
    /// The label of the button that closes the menu.
    std::string backLabel = "Back";
    /// Buttons between "back" and "Exit game" (the battle's "Leave battle").
    std::vector<SettingsMenuAction> actions;
    /// Buttons after "Controls" and "Display" in their row (a guest's "New account").
    std::vector<SettingsMenuAction> pageActions;
    /// Room for this many extra rows under the music slider, for screen-specific controls
    /// that the caller adds to the menu's main page (SettingsMenu::mainPage) at ExtraRowY(i).
    int extraRows = 0;
};

/// Reference-canvas offset from the panel's top of extra row `i` (rows are 90 pixels apart).
float SettingsMenuExtraRowY(int row);

/// Builds the menu under `canvas` (hidden) and its music player; the SettingsMenu lives on
/// the object "SettingsMenu" at the scene root (or under `owner` when given).
SettingsMenu& BuildSettingsMenu(Scene& scene, GameObject& canvas,
                                const SettingsMenuOptions& options = {},
                                GameObject* owner = nullptr);

}  // namespace orv
