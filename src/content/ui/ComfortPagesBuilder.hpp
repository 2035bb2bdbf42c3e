#pragma once
// The settings menu's controls page (bindings, dead zone, look speed) and display page (UI
// scale, colour palette, the on-screen pad's layout), built hidden over the menu's panel.
namespace orv {

class ControlsMenu;
class DisplayMenu;
class GameObject;
class Scene;

/// Builds the pages under `menuPanel` with their components on `holder`.
ControlsMenu& BuildControlsPage(Scene& scene, GameObject& menuPanel, GameObject& holder);
DisplayMenu& BuildDisplayPage(Scene& scene, GameObject& menuPanel, GameObject& holder);

}  // namespace orv
