#include "game/monsters/Coin.hpp"

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/Session.hpp"
#include "physics/Collider.hpp"
#include "physics/Collision.hpp"

namespace orv {

void Coin::Update(float dt) {
    const float yaw = transform().eulerAngles().y + rotationSpeed * dt;
    const Quat spun = Euler(0.0f, yaw, 0.0f);
    if (auto* motion = gameObject().GetComponent<NetworkTransform>()) {
        motion->Teleport(transform().position(), spun);
    } else {
        transform().SetRotation(spun);
    }
}

void Coin::OnTriggerEnter(Collider& other) {
    PickUp(other.gameObject());
}

void Coin::OnCollisionEnter(Collision& collision) {
    PickUp(collision.gameObject());
}

void Coin::PickUp(GameObject& other) {
    // Two contacts of one step (a ship's several shapes) take the coin once.
    if (taken_ || other.tag() != "Player") return;
    taken_ = true;
    if (auto* ship = other.GetComponent<SpaceshipController>()) ship->AddCoins(coinValue);
    // The coin's owner takes it out of the session, so no late joiner sees a coin already
    // collected; every other peer drops its own copy.
    NetworkObject* object = Object();
    if (object && object->IsAttached() && object->HasStateAuthority()) {
        object->session()->Despawn(*object);
        return;
    }
    scene().Destroy(object ? object->gameObject() : gameObject());
}

}  // namespace orv
