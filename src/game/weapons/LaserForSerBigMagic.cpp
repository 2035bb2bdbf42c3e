/*
 * Deals repeated damage to whatever overlaps the beam. The trigger callbacks keep a list of
 * colliders, Update turns that list into a damage pass each time its timer fills, and a delayed
 * call set in Start removes the beam. The passes make no authority check, while the removal acts
 * only on the state authority.
 */
#include "game/weapons/LaserForSerBigMagic.hpp"

#include <algorithm>

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "game/damage/DamageReceiver.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "physics/Collider.hpp"

namespace orv {

namespace {
constexpr float kDamageSpread = 200.0f;  ///< each pass deals the base damage ± this

const char* BoolText(bool value) {
    return value ? "True" : "False";
}
}  // namespace

void LaserForSerBigMagic::SetDamage(float damageValue, std::string_view shooter) {
    shooterName = std::string(shooter);
    // Adds to the current value: from the default 1000, a call with 500 gives 1500 and a second
    // one 2000.
    damageAmount += damageValue;
    runtime().log().Console("Laser set with damage: " + FormatGeneral(damageAmount) +
                            ", Shooter: " + shooterName);
}

void LaserForSerBigMagic::Start() {
    // The delayed call holds a handle, not a bare pointer, so it does nothing if the beam has gone
    // by then.
    Handle<LaserForSerBigMagic> self(this);
    Invoke("DespawnLaser", lifetime, [self] {
        if (auto* beam = self.Get()) beam->DespawnLaser();
    });
}

void LaserForSerBigMagic::OnTriggerEnter(Collider& other) {
    // One entry per collider, so a repeated enter does not double the damage. An object with two
    // colliders inside has two entries and is hit for each.
    const bool listed = std::any_of(objectsInLaser.begin(), objectsInLaser.end(),
                                    [&](const Handle<Collider>& h) { return h.Get() == &other; });
    if (!listed) objectsInLaser.emplace_back(other);
}

void LaserForSerBigMagic::OnTriggerExit(Collider& other) {
    std::erase_if(objectsInLaser, [&](const Handle<Collider>& h) { return h.Get() == &other; });
}

void LaserForSerBigMagic::Update(float dt) {
    timeSinceLastDamage += dt;
    if (timeSinceLastDamage >= damageInterval) {
        ApplyDamageToAllInLaser();
        // Restarts from zero and drops the overshoot: with a 1 s interval and 0.3 s frames, passes
        // come at 1.2 s and 2.4 s.
        timeSinceLastDamage = 0.0f;
    }
}

void LaserForSerBigMagic::ApplyDamageToAllInLaser() {
    // A shape removed while inside stays listed until now; it is skipped and forgotten.
    std::erase_if(objectsInLaser, [](const Handle<Collider>& h) {
        const Collider* c = h.Get();
        return !c || c->gameObject().IsDestroying();
    });
    // The loop walks a copy, so a hit that changes objectsInLaser cannot invalidate it. Each
    // handle is resolved again because an earlier hit may have removed a later collider.
    const std::vector<Handle<Collider>> listed = objectsInLaser;
    for (const Handle<Collider>& h : listed) {
        if (Collider* c = h.Get()) ApplyDamage(*c);
    }
}

void LaserForSerBigMagic::ApplyDamage(Collider& other) {
    Log& log = runtime().log();
    GameObject& object = other.gameObject();
    const std::string& name = object.name();
    if (name == shooterName) {
        log.Debug("[Laser] Skipping damage to shooter: " + shooterName);
        return;
    }
    // Rolled once per collider and shared by all receivers on its object; a base of 1000 gives 800
    // to 1200.
    const float amount = damageAmount + runtime().random().Range(-kDamageSpread, kDamageSpread);
    // Once per tick for everything in the beam, bolts included: the hits below are the news.
    log.Debug("[Laser] Applying randomized damage: " + FormatGeneral(amount) + " to " + name + ".");
    auto apply = [&](DamageReceiver& receiver) {
        const bool destroyed = receiver.TakeDamage(amount, shooterName);
        log.Console("[Laser] Damage applied to " + name + ": " + BoolText(destroyed) +
                    ", Amount: " + FormatGeneral(amount));
    };
    if (DamageReceiver* ship = ShipReceiver(object)) apply(*ship);
    for (DamageReceiver* monster : MonsterReceivers(object)) apply(*monster);
}

void LaserForSerBigMagic::DespawnLaser() {
    NetworkObject* object = Object();
    if (!object || !object->IsAttached() || gameObject().IsDestroying()) return;
    // The peer that owns the beam removes it everywhere; the others wait for that despawn.
    if (!object->HasStateAuthority()) return;
    if (Session* s = object->session()) s->Despawn(*object);
}

}  // namespace orv
