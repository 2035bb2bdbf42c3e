/*
 * Walks an object's components once per lookup and keeps the damage receivers of the wanted kind;
 * a ship lookup returns the first, a monster lookup returns them all.
 */
#include "game/damage/DamageReceiver.hpp"

#include "engine/GameObject.hpp"

namespace orv {

namespace {

std::vector<DamageReceiver*> ReceiversOfKind(GameObject& object, ReceiverKind kind) {
    std::vector<DamageReceiver*> out;
    for (Component* c : object.GetComponents<Component>()) {
        // A cross-cast between unrelated bases: null for components that are not receivers.
        auto* receiver = dynamic_cast<DamageReceiver*>(c);
        if (receiver && receiver->Kind() == kind) out.push_back(receiver);
    }
    return out;
}

}  // namespace

DamageReceiver* ShipReceiver(GameObject& object) {
    std::vector<DamageReceiver*> ships = ReceiversOfKind(object, ReceiverKind::Ship);
    return ships.empty() ? nullptr : ships.front();
}

std::vector<DamageReceiver*> MonsterReceivers(GameObject& object) {
    return ReceiversOfKind(object, ReceiverKind::Monster);
}

}  // namespace orv
