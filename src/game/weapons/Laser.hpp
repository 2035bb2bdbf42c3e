#pragma once
// A laser bolt: spawned by a ship or a monster with its damage and shooter's name, it flies
// under its rigid body, hurts the first receivers it touches and removes itself half a second
// after a hit. A bolt that hits nothing is retired after `maxFlightSeconds`.
#include <string>
#include <string_view>

#include "core/FixedString.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class DamageReceiver;
class GameObject;

class Laser final : public NetworkBehaviour {
public:
    Networked<float> damage{this};
    Networked<FixedString32> shooterName{this};
    Networked<bool> hasHit{this};

    /// Longer than any shot needs to cross the battle space at the slowest bolt speed.
    float maxFlightSeconds = 30.0f;

    /// Stores the base damage and the shooter's name (replacing earlier values).
    void SetDamage(float damageValue, std::string_view shooter);
    void HandleCollision(GameObject& other);
    Routine DespawnAfterDelay(float delay);

    void Spawned() override;
    void OnTriggerEnter(Collider& other) override;
    void OnCollisionEnter(Collision& collision) override;

private:
    /// One damaging branch: the hit, the shooter's and victim's lines, the despawn.
    void Hit(DamageReceiver& victim, bool ship, bool errorsAsConsole);
    void Despawn();
    Routine RetireAfterFlight();
};

}  // namespace orv
