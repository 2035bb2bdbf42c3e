#pragma once

namespace orv {

class Scene;

/// Scene 3, reached from the login screen: the controls and the credits, and the way back.
void BuildCreditsScene(Scene& scene);

}  // namespace orv
