#pragma once

namespace orv {

class Scene;

/// Scene 1, the hangar: the lobby with the chosen ship turning on its stand, the ship
/// selection with a preview on the same stand, the upgrade tracks and the settings menu.
void BuildHangarScene(Scene& scene);

}  // namespace orv
