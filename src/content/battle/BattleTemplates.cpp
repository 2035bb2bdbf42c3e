// Projectiles, effects and coins of the battle, and a peer's beacon.
#include "content/battle/BattleTemplates.hpp"

#include <cmath>
#include <string>

#include "content/assets/AssetNames.hpp"
#include "content/assets/ShipLook.hpp"
#include "content/battle/EffectLifetime.hpp"
#include "content/battle/MonsterTemplates.hpp"
#include "content/battle/ShooterClaims.hpp"
#include "content/battle/TemplateNames.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioClipLibrary.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "game/monsters/Coin.hpp"
#include "game/monsters/Monster.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "game/weapons/Laser.hpp"
#include "net/Beacon.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/SpawnRules.hpp"
#include "physics/Rigidbody.hpp"
#include "physics/SphereCollider.hpp"

namespace orv {

namespace {

GameObject& BuildBolt(Scene& scene, const std::string& name, float level) {
    GameObject& bolt = scene.CreateObject(name);
    bolt.AddComponent<NetworkObject>();
    bolt.AddComponent<NetworkTransform>();
    Rigidbody& body = bolt.AddComponent<Rigidbody>();
    body.SetMass(0.05f);
    // A bolt's flight is fixed at launch: it sweeps its path each step, with no simulated body.
    body.SetBallistic(true);
    SphereCollider& shape = bolt.AddComponent<SphereCollider>();
    shape.radius = 0.3f + 0.004f * level;
    shape.isTrigger = true;
    const ShipLook look = ShipLook::For({0.0f, level});
    MeshRenderer& mesh = bolt.AddComponent<MeshRenderer>(std::string(Meshes::kBolt), look.boltColor,
                                                         Material::Emissive);
    mesh.scale = Vec3(1.0f + 0.01f * level);
    bolt.AddComponent<Laser>();
    return bolt;
}

// What a ship's bolt may claim, checked by the relay against the shooter's ship. A ship's bolt
// carries its ship's `laserDamage` (the random bonus is added at hit time, on the peer that sees
// the hit) and its pilot's name, and leaves from the ship's muzzle. Only the laser ships (types 0
// and 2) fire bolts.
struct BoltClaims {
    ShooterClaims ships;
    net::FieldRef damage, shooterName;

    explicit BoltClaims(net::SpawnRuleBook& book)
        : ships(book),
          damage(book.Field(&Laser::damage)),
          shooterName(book.Field(&Laser::shooterName)) {}

    net::ClaimResult operator()(const net::SpawnClaim& c) const {
        const std::optional<std::string> shooter = c.Text(c.spawn, shooterName);
        if (!shooter) return net::ClaimResult::Hostile("its shooter is unreadable");
        net::ClaimResult refusal;
        const std::optional<ShooterShip> ship = ships.Ship(c, refusal);
        if (!ship) return refusal;
        if (ship->variant.type == 1.0f)
            return net::ClaimResult::Hostile("its ship fires missiles, not bolts");
        if (!ShooterClaims::IsSender(c, *shooter))
            return net::ClaimResult::Hostile("its shooter is not its pilot");
        if (net::ClaimResult r =
                ShooterClaims::DamageWithin(c.Float(c.spawn, damage), ship->laserDamage);
            !r.allowed())
            return r;
        if (c.update) return {};
        return ShooterClaims::Near(ship->pose, c.spawn.position, ShooterClaims::kReach, "its ship");
    }
};

// A coin comes from the master, at the muzzle of one of its monsters that has just died: its
// death (health 0 at the relay) or its removal must follow within a few seconds. The host's own
// ship drops coins where it dies too, with its pilot's authority; no other peer's may.
struct CoinClaims {
    net::FieldRef motion, monsterHealth;
    /// Coins of one monster come within this long of its first (it is removed a second after
    /// its death; each further hit in that second is another death).
    static constexpr double kDyingSeconds = 5.0;
    /// A dying monster may be hit this many times before it goes, each a death with its coins.
    static constexpr int kMostDeaths = 60;
    /// A coin may come this long before the relay hears of its monster's death.
    static constexpr double kDeathOnTheWaySeconds = 5.0;

    explicit CoinClaims(net::SpawnRuleBook& book)
        : motion(book.Field(NetworkTransform::MotionProperty())),
          monsterHealth(book.Field(&Monster::health)) {}

    net::ClaimResult operator()(const net::SpawnClaim& c) const {
        if (c.spawn.inputAuthority.IsValid())
            return net::ClaimResult::Hostile("a coin with a pilot's authority");
        const net::SpawnMessage* nearest = nullptr;
        RelayPose nearestPose;
        float best = 0.0f;
        for (const net::SpawnMessage* m : c.ObjectsOfKind(Templates::kMonsterKind)) {
            if (m->stateAuthority != c.sender) continue;
            const RelayPose pose =
                ShooterClaims::PoseOf(c, *m, motion, ShooterClaims::SpawnTick(c, motion));
            const float d = Distance(pose.where, c.spawn.position);
            if (!nearest || d < best) nearest = m, nearestPose = pose, best = d;
        }
        if (!nearest) return net::ClaimResult::Hostile("no monster of its master is there");
        const std::optional<MonsterFacts> facts = MonsterFactsOf(nearest->templateName);
        if (!facts) return net::ClaimResult::Hostile("no monster of its master is there");
        if (net::ClaimResult r =
                ShooterClaims::Near(nearestPose, c.spawn.position, facts->muzzleReach, "a monster");
            !r.allowed())
            return r;
        const net::SpawnTally tally = c.TallyOf(*nearest);
        if (tally.count > 0 && c.now - tally.firstAt > kDyingSeconds)
            return net::ClaimResult::Refused("its monster died long ago");
        if (tally.count >= facts->coinsOnDeath * kMostDeaths)
            return net::ClaimResult::Refused("its monster dropped all the coins it may");
        net::ClaimResult ok = net::ClaimResult::Using(nearest->id);
        const std::optional<float> health = c.Float(*nearest, monsterHealth);
        if (tally.count == 0 && (!health || *health > 0.0f)) {
            // Its death is still on the way (the coins travel apart from the monster's state).
            const net::FieldRef field = monsterHealth;
            ok.pending = net::PendingClaim{
                nearest->id, kDeathOnTheWaySeconds,
                [field](const net::SpawnClaim& claim, const net::SpawnMessage& monster) {
                    const std::optional<float> h = claim.Float(monster, field);
                    return h && *h <= 0.0f;
                }};
        }
        return ok;
    }
};

GameObject& BuildExplosion(Scene& scene, std::string_view name, float size, float seconds,
                           float volume) {
    GameObject& boom = scene.CreateObject(std::string(name));
    boom.AddComponent<NetworkObject>();
    MeshRenderer& mesh = boom.AddComponent<MeshRenderer>(
        std::string(Meshes::kExplosion), Vec4(1.0f, 0.55f, 0.15f, 0.9f), Material::Additive);
    mesh.scale = Vec3(size);
    ParticleEffect& sparks = boom.AddComponent<ParticleEffect>();
    sparks.playOnAwake = true;
    sparks.duration = seconds * 0.8f;
    sparks.emissionRate = 120;
    sparks.startSize = 0.6f * size;
    sparks.startSpeed = 6.0f * size;
    sparks.startColor = Vec4(1.0f, 0.7f, 0.25f, 1.0f);
    AudioSource& sound = boom.AddComponent<AudioSource>();
    if (auto* library = scene.runtime().Service<AudioClipLibrary>())
        sound.clip = library->Find(Sounds::kExplosion);
    sound.SetVolume(volume);
    sound.playOnAwake = true;
    boom.AddComponent<EffectLifetime>().seconds = seconds;
    return boom;
}

GameObject& BuildCoin(Scene& scene) {
    GameObject& coin = scene.CreateObject(std::string(Templates::kCoin));
    coin.SetTag("Coin");
    // Coins never move: their place comes with the spawn and every peer spins its own copy,
    // so they carry no networked position and cost nothing to keep.
    coin.AddComponent<NetworkObject>();
    // The shape sits on a child without a networked object of its own, so the radar does not
    // take a coin for a target; the pickup lives beside the shape, where contacts arrive.
    GameObject& body = scene.CreateObject("CoinShape", &coin);
    body.SetTag("Coin");
    SphereCollider& shape = body.AddComponent<SphereCollider>();
    shape.radius = 1.2f;
    shape.isTrigger = true;
    MeshRenderer& mesh = body.AddComponent<MeshRenderer>(
        std::string(Meshes::kCoin), Vec4(1.0f, 0.84f, 0.0f, 1.0f), Material::Emissive);
    mesh.scale = Vec3(1.5f);
    body.AddComponent<Coin>();
    return coin;
}

}  // namespace

void RegisterBattleTemplates(Runtime& runtime) {
    TemplateRegistry& templates = runtime.templates();
    net::SpawnRuleBook& rules = net::SpawnRulesOf(runtime);
    const BoltClaims boltClaims(rules);
    for (std::size_t i = 0; i < kShipLevels.size(); ++i) {
        const std::string name(Templates::kLaserBolt[i]);
        const float level = kShipLevels[i];
        templates.Register(
            name, [name, level](Scene& s) -> GameObject& { return BuildBolt(s, name, level); });
        // At most one bolt a fixed step (a reload of 0), in bursts when the network bunches
        // them; misses live for `maxFlightSeconds`.
        net::SpawnRule& rule = rules.Declare(name);
        rule.kind = std::string(Templates::kBoltKind);
        rule.family = net::ClaimFamily::Bolt;
        rule.source = net::SpawnSource::OwnInput;
        rule.maxLive = 600;
        rule.perSecond = 50;
        rule.burst = 100;
        rule.claims = boltClaims;
    }
    templates.Register(std::string(Templates::kBigExplosion), [](Scene& s) -> GameObject& {
        return BuildExplosion(s, Templates::kBigExplosion, 6.0f, 3.0f, 1.0f);
    });
    templates.Register(std::string(Templates::kHitExplosion), [](Scene& s) -> GameObject& {
        return BuildExplosion(s, Templates::kHitExplosion, 1.5f, 1.2f, 0.6f);
    });
    // Explosions are looks only: a pilot's own, where its ship is hit or dies and where its
    // missiles end (an X-wing's twenty a salvo, a salvo a reload); nothing in them harms anyone.
    for (std::string_view explosion : {Templates::kBigExplosion, Templates::kHitExplosion}) {
        net::SpawnRule& rule = rules.Declare(std::string(explosion));
        rule.source = net::SpawnSource::OwnInput;
        rule.maxLive = 600;
        rule.perSecond = 200;
        rule.burst = 400;
        rule.claims = net::SpawnRule::NothingToClaim;
    }
    templates.Register(std::string(Templates::kCoin),
                       [](Scene& s) -> GameObject& { return BuildCoin(s); });
    // The master's coins, in the bursts a blast over a crowd of monsters drops: it keeps at most
    // `Monster::maxLiveCoins` and removes the oldest beyond, just after each new one.
    net::SpawnRule& coin = rules.Declare(std::string(Templates::kCoin));
    coin.family = net::ClaimFamily::Coin;
    coin.maxLive = 2 * Monster::kMaxLiveCoins;
    coin.perSecond = 1000;
    coin.burst = 4000;
    coin.claims = CoinClaims(rules);
    // A peer's beacon, for connectivity checks against a real server: one a player.
    templates.Register(std::string(Templates::kBeacon),
                       [](Scene& s) -> GameObject& { return net::BuildBeacon(s); });
    net::SpawnRule& beacon = rules.Declare(std::string(Templates::kBeacon));
    beacon.source = net::SpawnSource::OwnInput;
    beacon.maxLive = 1;
    beacon.perSecond = 1;
    beacon.burst = 2;
    beacon.claims = net::SpawnRule::NothingToClaim;
}

}  // namespace orv
