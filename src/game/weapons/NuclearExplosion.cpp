/*
 * Damages networked objects around its centre in repeated passes for a set time, then destroys its
 * own object. Update advances a clock and starts a pass when the next mark is reached. A pass
 * gathers the colliders in the radius, adds a random bonus to the damage of the distance band, and
 * gives the sum to the object's ship and monster receivers. No authority is checked here, so each
 * running copy makes its own passes and rolls.
 */
#include "game/weapons/NuclearExplosion.hpp"

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "game/damage/DamageReceiver.hpp"
#include "net/NetworkObject.hpp"
#include "physics/Collider.hpp"
#include "physics/PhysicsWorld.hpp"

namespace orv {

namespace {
// Inclusive upper edges of the bands; they must stay in rising order, since BandDamage takes the
// first that fits.
constexpr float kCloseBand = 500.0f;
constexpr float kMidBand = 1000.0f;
constexpr float kFarBand = 2000.0f;

std::string FormatPosition(Vec3 p) {
    return "(" + FormatF2(p.x) + ", " + FormatF2(p.y) + ", " + FormatF2(p.z) + ")";
}

const char* BoolText(bool value) {
    return value ? "True" : "False";
}
}  // namespace

void NuclearExplosion::Start() {
    runtime().log().Console("[NuclearExplosion] Script started on: " + gameObject().name());
}

void NuclearExplosion::Update(float dt) {
    // Tested before the clock advances, so the frame that crosses the duration can still deal a
    // pass and the removal waits for the next frame.
    if (elapsedTime < explosionDuration) {
        elapsedTime += dt;
        if (elapsedTime >= nextDamageTime) {
            ApplyDamageByDistance(transform().position());
            // Moves on from the old mark, not from the current time, so late frames do not shift
            // the schedule: with a 1 s interval, a mark at 1 s met at 1.1 s is followed by one at
            // 2 s.
            nextDamageTime += damageInterval;
        }
        return;
    }
    // Keeps the end from being logged and requested again if Update still runs while the object is
    // being destroyed.
    if (gameObject().IsDestroying()) return;
    runtime().log().Console("[NuclearExplosion] Explosion ended after " +
                            FormatGeneral(explosionDuration) + " seconds.");
    // Every peer ends its own copy; no despawn message is needed.
    scene().Destroy(gameObject());
}

int NuclearExplosion::BandDamage(float distance) const {
    // For example, 500 is still close range, 501 is mid range, 1500 is far range and 2001 gives 0.
    if (distance <= kCloseBand) return damageCloseRange;
    if (distance <= kMidBand) return damageMidRange;
    if (distance <= kFarBand) return damageFarRange;
    return 0;
}

void NuclearExplosion::ApplyDamageByDistance(Vec3 explosionPosition) {
    PhysicsWorld* world = PhysicsWorld::Find(scene());
    const std::vector<Collider*> hits =
        world ? world->OverlapSphere(explosionPosition, radius) : std::vector<Collider*>{};
    runtime().log().Console("[Explosion] Found " + std::to_string(hits.size()) +
                            " objects within radius " + FormatGeneral(radius));
    // Goes by collider, so an object with several colliders in the sphere is hit once for each.
    for (Collider* hit : hits) {
        GameObject& object = hit->gameObject();
        if (!object.GetComponent<NetworkObject>() || object.IsDestroying()) continue;
        // Measured to the object's origin, not to the collider's surface, so it can exceed the
        // radius of the overlap query.
        const float d = Distance(object.transform().position(), explosionPosition);
        // The bonus lies between 0 and the distance: at 800 it adds up to 800 to the mid-range
        // damage.
        const float R = runtime().random().Range(0.0f, d);
        if (d > kFarBand) continue;
        // The cast drops the fraction, so a sum of 0.9 becomes 0 and deals no damage.
        const int damage = static_cast<int>(static_cast<float>(BandDamage(d)) + R);
        if (damage >= 1) ApplyDamage(*hit, damage, explosionPosition, d);
    }
}

void NuclearExplosion::ApplyDamage(Collider& hit, int damageAmount, Vec3 explosionPosition,
                                   float distance) {
    Log& log = runtime().log();
    GameObject& object = hit.gameObject();
    const std::string amount = std::to_string(damageAmount);
    log.Debug("[Damage] Applying " + amount + " to " + object.name() + " at " +
              FormatPosition(explosionPosition) + ", Distance: " + FormatGeneral(distance));
    auto apply = [&](DamageReceiver& receiver) {
        const bool destroyed = receiver.TakeDamage(static_cast<float>(damageAmount), shooterName);
        log.Console("[Damage] " + std::string(BoolText(destroyed)) + " applied to " +
                    object.name() + ", Amount: " + amount);
    };
    if (DamageReceiver* ship = ShipReceiver(object)) apply(*ship);
    for (DamageReceiver* monster : MonsterReceivers(object)) apply(*monster);
}

}  // namespace orv
