#include "game/weapons/Laser.hpp"

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "game/damage/DamageReceiver.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "physics/Collider.hpp"
#include "physics/Collision.hpp"

namespace orv {

namespace {
/// Every hit adds a random bonus in this closed range to the bolt's damage.
constexpr float kHitBonusMin = 1.0f;
constexpr float kHitBonusMax = 10.0f;
/// A bolt that hit stays this long, so that it can still hit what it is touching.
constexpr float kDespawnAfterHitSeconds = 0.5f;
}  // namespace

void Laser::SetDamage(float damageValue, std::string_view shooter) {
    damage = damageValue;
    shooterName = FixedString32(shooter);
    runtime().log().Debug("Laser set with damage: " + FormatGeneral(damage.get()) +
                          ", Shooter: " + shooterName.get().str());
}

void Laser::Spawned() {
    // Every peer keeps the clock: a bolt whose owner leaves passes to the session's master,
    // which must still retire it if it never hits. Only the owner at the time removes it.
    StartRoutine(RetireAfterFlight());
}

void Laser::OnTriggerEnter(Collider& other) {
    runtime().log().Debug("Laser trigger entered by " + other.gameObject().name());
    HandleCollision(other.gameObject());
}

void Laser::OnCollisionEnter(Collision& collision) {
    runtime().log().Debug("Laser collided with " + collision.gameObject().name());
    HandleCollision(collision.gameObject());
}

void Laser::HandleCollision(GameObject& other) {
    if (other.name() == shooterName.get().str()) return;
    // A ship takes the hit as a ship; every monster receiver on the object takes it as a monster.
    if (DamageReceiver* ship = ShipReceiver(other)) Hit(*ship, true, false);
    for (DamageReceiver* monster : MonsterReceivers(other)) Hit(*monster, false, true);
}

void Laser::Hit(DamageReceiver& victim, bool ship, bool errorsAsConsole) {
    Runtime& rt = runtime();
    const std::string shooter = shooterName.get().str();
    const float amount = damage + rt.random().Range(kHitBonusMin, kHitBonusMax);
    victim.TakeDamage(amount, shooter);

    GameObject* shooterObject = scene().Find(shooter);
    auto report = [&](const std::string& line) {
        if (errorsAsConsole)
            rt.log().Console(line);
        else
            rt.log().Error(line);
    };
    if (!shooterObject) {
        // Ordinary: the shooter's ship was destroyed or left before its bolt landed.
        rt.log().Debug("Shooter's object named \"" + shooter + "\" not found!");
    } else if (DamageReceiver* shooterShip = ShipReceiver(*shooterObject); !shooterShip) {
        report("Shooter's SpaceshipController component not found!");
    } else {
        const std::string victimName = victim.DisplayName();
        const char* noun = ship ? "Spaceship" : "monster";
        if (victim.Health() <= 0.0f) {
            victim.AddLog(std::string(" \r\n  Our ") + noun + " Destroyed by " + shooter);
            shooterShip->AddLog(" \r\n " + victimName +
                                (ship ? " Spaceship Destroy " : " monster Destroy "));
        } else {
            victim.AddLog(std::string(" \r\n  Our ") + noun + " Hitted by " + shooter + " Deal " +
                          FormatF1(amount));
            shooterShip->AddLog(" \r\n " + victimName + " Take " + FormatF1(amount) + " ");
        }
    }
    StartRoutine(DespawnAfterDelay(kDespawnAfterHitSeconds));
}

Routine Laser::DespawnAfterDelay(float delay) {
    co_await Wait(delay);
    Despawn();
}

Routine Laser::RetireAfterFlight() {
    co_await Wait(maxFlightSeconds);
    Despawn();
}

void Laser::Despawn() {
    NetworkObject* object = Object();
    if (!object || gameObject().IsDestroying()) return;
    if (!object->IsAttached()) return;
    // A peer without the bolt's state leaves the removal to the one that has it.
    if (!object->HasStateAuthority()) return;
    if (Session* s = object->session()) s->Despawn(*object);
}

}  // namespace orv
