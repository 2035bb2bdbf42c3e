#pragma once
// The pickup a dying monster drops: it spins in place, and the first player ship that touches
// it is granted coins through the ship's `AddCoins`; then the coin is gone. It may sit on a
// child of the networked object, beside the contact shape; the whole networked object goes.
#include "net/NetworkBehaviour.hpp"

namespace orv {

class GameObject;

class Coin final : public NetworkBehaviour {
public:
    int coinValue = 1;
    float rotationSpeed = 100;

    void Update(float dt) override;
    void OnTriggerEnter(Collider& other) override;
    void OnCollisionEnter(Collision& collision) override;

private:
    void PickUp(GameObject& other);
    bool taken_ = false;
};

}  // namespace orv
