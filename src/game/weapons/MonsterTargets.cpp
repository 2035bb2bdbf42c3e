#include "game/weapons/MonsterTargets.hpp"

#include "engine/GameObject.hpp"
#include "game/ship/DamageReceiver.hpp"
#include "game/ship/SpaceshipController.hpp"

namespace orv {

std::vector<DamageReceiver*> MonsterReceivers(GameObject& object) {
    // Every receiver that is not a ship counts as a monster.
    std::vector<DamageReceiver*> out;
    for (Component* c : object.GetComponents<Component>()) {
        auto* receiver = dynamic_cast<DamageReceiver*>(c);
        if (receiver && !dynamic_cast<SpaceshipController*>(c)) out.push_back(receiver);
    }
    return out;
}

}  // namespace orv
