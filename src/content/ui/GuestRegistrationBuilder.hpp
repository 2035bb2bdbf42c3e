#pragma once
// Builds the registration view a guest opens away from the login screen: a modal panel with
// the login screen's five fields, the line that tells what goes with the player, a status line
// and Register / Back, driven by a GuestRegistration component.
namespace orv {

class GameObject;
class GuestRegistration;
class Scene;

/// The view under `canvas` (hidden) and its component on the object "GuestRegistration".
GuestRegistration& BuildGuestRegistration(Scene& scene, GameObject& canvas);

}  // namespace orv
