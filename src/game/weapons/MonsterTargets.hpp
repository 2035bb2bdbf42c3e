#pragma once
// The monster receivers on an object, for shots that treat ships and monsters apart.
#include <vector>

namespace orv {

class DamageReceiver;
class GameObject;

/// The monster components of `object` that take damage (stone monster first, then spaceship
/// monster); empty until monsters exist in the game.
std::vector<DamageReceiver*> MonsterReceivers(GameObject& object);

}  // namespace orv
