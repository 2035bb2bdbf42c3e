#pragma once
// Scene 0, the login screen.
namespace orv {

class Scene;

/// Builds the login screen: its backdrop and intro film, the login and registration pages,
/// the status and version lines, the settings menu, and the LoginManager that drives them.
void BuildLoginScene(Scene& scene);

}  // namespace orv
