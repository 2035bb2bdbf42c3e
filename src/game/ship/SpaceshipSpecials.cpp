// The ship's missile and beam weapons: the X-wing's salvo, the Yamato's heavy missile and the
// Serenity's beam. Each is a remote call from the pilot's peer, run on every peer.
#include "core/Math.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "game/hud/RadarUI.hpp"
#include "game/ship/ShipCatalog.hpp"
#include "game/ship/ShipTuning.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "game/weapons/LaserForSerBigMagic.hpp"
#include "game/weapons/MilitaryMissile.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

namespace {

/// The radar's nearest target on this peer, or null without a radar.
NetworkObject* RadarTarget(const Handle<RadarUI>& radar) {
    const RadarUI* r = radar.Get();
    return r ? r->FindNearestObject() : nullptr;
}

/// Whether the radar has a target in range on this peer; false without a radar.
bool RadarHasTarget(const Handle<RadarUI>& radar) {
    const RadarUI* r = radar.Get();
    return r && r->HasTargetInRange();
}

}  // namespace

void SpaceshipController::FireMissile() {
    Log& log = runtime().log();
    if (cooldown != 0.0f) {
        log.Console("Missile is reloading... Please wait.");
        return;
    }
    // Where the session refuses this ship's spawns, no missile takes the target: only whether
    // there is one matters, which is cheaper to learn than the nearest.
    Session* s = session();
    const bool spawnsHere = s && Object() && s->SpawnAllowed(Object()->InputAuthority());
    NetworkObject* target = spawnsHere ? RadarTarget(radarUI) : nullptr;
    const bool hasTarget = spawnsHere ? target != nullptr : RadarHasTarget(radarUI);
    energy -= ShipTuning::kMissileSalvoEnergy;
    if (!hasTarget) {
        log.Console("No target found in range to fire the missile.");
        return;
    }
    const int n = MissileSalvoSize(ProfileLevel());
    Transform* muzzle = laserSpawnPoint.Get();
    const Vec3 muzzlePosition = muzzle ? muzzle->position() : transform().position();
    const Quat rotation = muzzle ? muzzle->rotation() : transform().rotation();
    const Vec3 forward = muzzle ? muzzle->forward() : transform().forward();
    for (int k = 0; k < n && k < ShipTuning::kMissileLaunchPoints; ++k) {
        Transform* point =
            k == 0 ? muzzle : laserSpawnPoints[static_cast<std::size_t>(k - 1)].Get();
        const Vec3 position = point ? point->position() : muzzlePosition;
        // Only the pilot's peer may spawn with the pilot's authority; the others get none.
        GameObject* missile = SpawnWithShipAuthority(missileTemplate, position, rotation);
        if (!missile) continue;
        if (auto* m = missile->GetComponent<MilitaryMissile>())
            m->SetMissileProperties(m->damage + laserDamage, NetworkPlayerName.get().str(), target);
        else
            log.Error("Missile script not found on spawned object!");
        if (auto* body = missile->GetComponent<Rigidbody>()) body->SetVelocity(forward);
        cooldown = reloadTime;
    }
}

void SpaceshipController::FireYamatoMissile() {
    Log& log = runtime().log();
    if (cooldownSkill != 0.0f) {
        log.Console("Missile is reloading... Please wait.");
        return;
    }
    NetworkObject* target = RadarTarget(radarUI);
    if (!target) {
        log.Console("No target found in range to fire the missile.");
        return;
    }
    Transform* muzzle = laserSpawnPoint.Get();
    const Vec3 position = muzzle ? muzzle->position() : transform().position();
    const Quat rotation = muzzle ? muzzle->rotation() : transform().rotation();
    GameObject* missile = SpawnWithShipAuthority(YamatoMissileTemplate, position, rotation);
    if (!missile) return;
    if (auto* m = missile->GetComponent<MilitaryMissile>())
        m->SetMissileProperties(laserDamage + ShipTuning::kHeavyMissileBonusDamage,
                                NetworkPlayerName.get().str(), target);
    else
        log.Error("Missile script not found on spawned object!");
    if (auto* body = missile->GetComponent<Rigidbody>())
        body->SetVelocity(muzzle ? muzzle->forward() : transform().forward());
    cooldownSkill = reloadTimeS;
}

void SpaceshipController::FireSerBigLaser() {
    if (cooldownSkill != 0.0f) return;
    Play(Fire);
    energy -= ShipTuning::kBeamShotEnergy;
    Transform* muzzle = laserSpawnPoint.Get();
    const Vec3 position = muzzle ? muzzle->position() : transform().position();
    const Quat rotation = muzzle ? muzzle->rotation() : transform().rotation();
    GameObject* beam = SpawnWithShipAuthority(SerBigLaser, position, rotation);
    if (!beam) return;
    if (auto* b = beam->GetComponent<LaserForSerBigMagic>())
        b->SetDamage(laserDamage, NetworkPlayerName.get().str());
    if (auto* body = beam->GetComponent<Rigidbody>())
        body->SetVelocity((muzzle ? muzzle->forward() : transform().forward()) * laserSpeed);
    cooldownSkill = reloadTimeS;
}

}  // namespace orv
