#pragma once
// The Serenity's beam: a networked volume that damages everything inside it once per interval
// until it is removed after its lifetime.
#include <string>
#include <string_view>
#include <vector>

#include "engine/Handle.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class Collider;

class LaserForSerBigMagic final : public NetworkBehaviour {
public:
    float damageAmount = 1000.0f;  ///< base damage per pass; SetDamage adds to it
    float damageInterval = 1.0f;   ///< seconds between passes
    float lifetime = 10.0f;        ///< seconds from start to removal
    std::string shooterName = "LaserForSerBigMagic";
    float timeSinceLastDamage = 0.0f;
    /// What is inside the beam now, in order of entry, each once.
    std::vector<Handle<Collider>> objectsInLaser;

    /// Adds `damageValue` to the base damage and names the shooter (spawning peer only).
    void SetDamage(float damageValue, std::string_view shooter);
    /// One damage pass over everything inside the beam.
    void ApplyDamageToAllInLaser();
    void ApplyDamage(Collider& other);
    void DespawnLaser();

    void Start() override;
    void Update(float dt) override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
};

}  // namespace orv
