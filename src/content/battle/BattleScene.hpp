#pragma once

namespace orv {

class Scene;

/// Scene 2: the battle space, the player spawner and the session start-up.
void BuildBattleScene(Scene& scene);

}  // namespace orv
