#include "game/weapons/MilitaryMissile.hpp"

#include <string>

#include "core/Format.hpp"
#include "core/Math.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "game/damage/DamageReceiver.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "physics/Collider.hpp"
#include "physics/Collision.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

namespace {
bool Contains(std::string_view text, std::string_view word) {
    return text.find(word) != std::string_view::npos;
}
}  // namespace

void MilitaryMissile::SetMissileProperties(float damageValue, std::string_view shooter,
                                           NetworkObject* targetObject) {
    damage = damageValue;
    shooterName = FixedString32(shooter);
    target = targetObject;
}

void MilitaryMissile::Start() {
    rb = GetComponent<Rigidbody>();
    // Runs alongside the timer a hit starts, and the earlier one ends the missile: with the
    // defaults, a hit at 4 s ends it at about 4.1 s.
    StartRoutine(DespawnAfterTimeout(lifetimeSeconds));
}

void MilitaryMissile::FixedUpdate(float dt) {
    // Without a live target no step sets rotation or velocity, and the body's motion is left to
    // physics.
    if (NetworkObject* t = target.Get(); t && !t->gameObject().IsDestroying())
        HomingMissileLogic(dt);
}

void MilitaryMissile::HomingMissileLogic(float dt) {
    NetworkObject* t = target.Get();
    if (!t) return;
    const Vec3 here = transform().position();
    const Vec3 there = t->transform().position();
    const Vec3 offset = there - here;
    const float length = Magnitude(offset);
    // The turn covers a fraction of the remaining angle, not a fixed angle: with a turnSpeed of
    // 0.3 and a 0.02 s step it is 0.006 per step, so turning slows as the nose lines up.
    Quat rotation = transform().rotation();
    // A target at the missile's own centre gives no direction; the missile keeps its heading.
    if (length > 1e-5f) rotation = Slerp(rotation, LookRotation(offset / length), turnSpeed * dt);
    if (Rigidbody* body = rb.Get()) {
        body->SetRotation(rotation);
        // Spin picked up from contacts is cleared so that it does not fight the steering, and
        // velocity is replaced rather than added to, which holds the speed at missileSpeed.
        body->SetAngularVelocity(Vec3(0.0f));
        body->SetVelocity(rotation * kForward * missileSpeed);
    } else {
        transform().SetRotation(rotation);
    }
    // Nearness counts as a hit without any contact: with the default of 5, a distance of 4.9 hits
    // and 5.0 does not. The length was measured before this step's movement.
    if (length < hitDistance) HandleCollision(t->gameObject());
}

void MilitaryMissile::OnTriggerEnter(Collider& other) {
    const std::string& name = other.gameObject().name();
    if (Contains(name, "MonsterGeneration")) return;
    if (Contains(name, "Missile")) {
        // The missiles of one salvo fly from launch points a few units apart onto one target,
        // so they cross on the way: missiles of the same shooter pass through each other.
        if (SameShooter(other.gameObject())) return;
        // Two missiles that meet both end, without hurting each other.
        StartRoutine(DespawnAfterTimeout(endAfterHitSeconds));
        // The call is made once this step's contacts are delivered: a missile removed inside
        // the contact would keep the other one from hearing of it. One that has ended by then
        // (a hit, or the other meeting's call) has nothing left to end.
        if (const Session* s = session(); s && s->IsServer()) {
            Handle<MilitaryMissile> self(this);
            Invoke("RPC_MiniExolption", 0.0f, [self] {
                if (MilitaryMissile* m = self.Get(); m && m->InFlight()) m->RPC_MiniExolption();
            });
        }
        return;
    }
    HandleCollision(other.gameObject());
}

bool MilitaryMissile::SameShooter(GameObject& other) const {
    const MilitaryMissile* missile = other.GetComponent<MilitaryMissile>();
    const std::string mine = shooterName.get().str();
    return missile && !mine.empty() && missile->shooterName.get().str() == mine;
}

bool MilitaryMissile::InFlight() const {
    const NetworkObject* object = Object();
    return object && object->IsAttached() && !gameObject().IsDestroying();
}

void MilitaryMissile::OnCollisionEnter(Collision& collision) {
    if (Contains(collision.gameObject().name(), "MonsterGeneration")) return;
    HandleCollision(collision.gameObject());
}

void MilitaryMissile::HandleCollision(GameObject& other) {
    // An object without a network object takes no damage and does not start the end timer.
    if (!other.GetComponent<NetworkObject>()) return;
    if (other.name() == shooterName.get().str()) return;
    if (DamageReceiver* ship = ShipReceiver(other)) ApplyDamageToSpaceship(*ship);
    for (DamageReceiver* monster : MonsterReceivers(other)) ApplyDamageToMonster(*monster);
}

void MilitaryMissile::ApplyDamageToSpaceship(DamageReceiver& ship) {
    // With the default damage of 10 the total lies between 11 and 20. Each receiver gets its own
    // roll.
    const float total = runtime().random().Range(1.0f, 10.0f) + damage;
    ship.TakeDamage(total, shooterName.get().str());
    LogDamageToSpaceship(ship, total);
}

void MilitaryMissile::ApplyDamageToMonster(DamageReceiver& monster) {
    const float total = runtime().random().Range(1.0f, 10.0f) + damage;
    monster.TakeDamage(total, shooterName.get().str());
    LogDamageToMonster(monster, total);
}

DamageReceiver* MilitaryMissile::ShooterShip() const {
    GameObject* shooterObject = scene().Find(shooterName.get().str());
    return shooterObject ? ShipReceiver(*shooterObject) : nullptr;
}

void MilitaryMissile::LogDamageToSpaceship(DamageReceiver& ship, float total) {
    if (DamageReceiver* shooter = ShooterShip()) {
        const std::string name = shooterName.get().str();
        // Read after TakeDamage, so zero or less selects the destroyed wording.
        if (ship.Health() <= 0.0f) {
            ship.AddLog("\r\n Our Spaceship was destroyed by " + name);
            shooter->AddLog("\r\n " + ship.DisplayName() + " Spaceship destroyed");
        } else {
            ship.AddLog("\r\n Our Spaceship was hit by " + name + ", taking " + FormatF1(total) +
                        " damage");
            shooter->AddLog("\r\n " + ship.DisplayName() + " took " + FormatF1(total) + " damage");
        }
    }
    // Outside the shooter test, because the missile must end after a hit even if its shooter's
    // ship is no longer found.
    StartRoutine(DespawnAfterTimeout(endAfterHitSeconds));
}

void MilitaryMissile::LogDamageToMonster(DamageReceiver& monster, float total) {
    // Only the shooter gets a line here; the monster's own log is not written.
    if (DamageReceiver* shooter = ShooterShip()) {
        if (monster.Health() <= 0.0f)
            shooter->AddLog("\r\n " + monster.DisplayName() + " monster destroyed");
        else
            shooter->AddLog("\r\n " + monster.DisplayName() + " took " + FormatF1(total) +
                            " damage");
    }
    StartRoutine(DespawnAfterTimeout(endAfterHitSeconds));
}

Routine MilitaryMissile::DespawnAfterTimeout(float timeout) {
    co_await Wait(timeout);
    End();
}

void MilitaryMissile::MiniExplosion() {
    End();
}

void MilitaryMissile::End() {
    NetworkObject* object = Object();
    // Several timers and the RPC can reach this point for one missile, so a call that comes after
    // the removal must do nothing.
    if (!object || !object->IsAttached() || gameObject().IsDestroying()) return;
    Session* s = object->session();
    // Only the pilot who fired the missile may spawn with its authority and remove it; on the
    // other peers the missile goes when that despawn arrives.
    if (!s || !object->HasStateAuthority()) return;
    // Spawned before the despawn, while the missile's position and rotation are still there to
    // read. Without a template or input authority the explosion is skipped, but the missile is
    // still removed.
    if (!ExplTemplate.empty() && object->HasInputAuthority())
        s->Spawn(ExplTemplate.name, transform().position(), transform().rotation(),
                 object->InputAuthority());
    s->Despawn(*object);
}

}  // namespace orv
