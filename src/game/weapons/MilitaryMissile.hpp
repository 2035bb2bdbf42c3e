#pragma once
// A homing missile: it turns towards its target on every fixed step, flies at constant speed
// along its nose, and damages what it comes near or touches. A tenth of a second after a hit it
// leaves an explosion and is removed; one that finds nothing ends after 30 seconds.
#include <string_view>

#include "core/FixedString.hpp"
#include "engine/Handle.hpp"
#include "engine/TemplateRef.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class DamageReceiver;
class GameObject;
class NetworkObject;
class Rigidbody;

class MilitaryMissile final : public NetworkBehaviour {
public:
    // Replicated, in this order.
    Networked<float> damage{this, 10.0f};
    Networked<FixedString32> shooterName{this};

    /// Ends the missile at once; only the missile's input authority may send it.
    Rpc<> RPC_MiniExolption{this, &MilitaryMissile::MiniExplosion, RpcSources::InputAuthority,
                            RpcTargets::All};

    TemplateRef ExplTemplate;         ///< spawned where the missile ends
    Handle<NetworkObject> target;     ///< local to each peer; set by SetMissileProperties
    float missileSpeed = 50.0f;       ///< units per second along the nose
    float turnSpeed = 0.3f;           ///< turning fraction per second of fixed-step time
    float hitDistance = 5.0f;         ///< centre distance below which the target is hit
    float lifetimeSeconds = 30.0f;    ///< end of a missile that hits nothing
    float endAfterHitSeconds = 0.1f;  ///< delay between a hit and the end
    Handle<Rigidbody> rb;

    /// Sets the damage, the shooter's name and the target (null for none).
    void SetMissileProperties(float damageValue, std::string_view shooter,
                              NetworkObject* targetObject);
    /// One homing step towards `target`.
    void HomingMissileLogic(float dt);
    /// The hit rule for one object the missile reached.
    void HandleCollision(GameObject& other);
    Routine DespawnAfterTimeout(float timeout);

    void Start() override;
    void FixedUpdate(float dt) override;
    void OnTriggerEnter(Collider& other) override;
    void OnCollisionEnter(Collision& collision) override;

private:
    void ApplyDamageToSpaceship(DamageReceiver& ship);
    void ApplyDamageToMonster(DamageReceiver& monster);
    void LogDamageToSpaceship(DamageReceiver& ship, float total);
    void LogDamageToMonster(DamageReceiver& monster, float total);
    /// The shooter's ship as found by name on this peer, or null.
    DamageReceiver* ShooterShip() const;
    void MiniExplosion();
    /// Whether `other` is a missile fired by this missile's own (named) shooter.
    bool SameShooter(GameObject& other) const;
    /// Still spawned and not on its way out.
    bool InFlight() const;
    /// Leaves the explosion and despawns the missile, where this peer may do so.
    void End();
};

}  // namespace orv
