// Projectiles and effects of the battle.
#include "content/battle/BattleTemplates.hpp"

#include <cmath>
#include <string>

#include "content/assets/AssetNames.hpp"
#include "content/assets/ShipLook.hpp"
#include "content/battle/EffectLifetime.hpp"
#include "content/battle/TemplateNames.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioClipLibrary.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "game/monsters/Coin.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "game/weapons/Laser.hpp"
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

// What a bolt may claim, checked by the relay against the shooter's ship. A ship's bolt
// carries its ship's `laserDamage` (the random bonus is added at hit time, on the peer that sees
// the hit) and its pilot's name, and leaves from the ship's muzzle. A bolt with no input
// authority is a monster's shot, spawned by the master: it may not pass for a pilot's.
struct BoltClaims {
    net::FieldRef damage, shooterName, shipDamage, shipPilot, shipMotion;

    explicit BoltClaims(net::SpawnRuleBook& book)
        : damage(book.Field(&Laser::damage)),
          shooterName(book.Field(&Laser::shooterName)),
          shipDamage(book.Field(&SpaceshipController::laserDamage)),
          shipPilot(book.Field(&SpaceshipController::NetworkPlayerName)),
          shipMotion(book.Field(NetworkTransform::MotionProperty())) {}

    /// How far from the ship's last known place (extrapolated along its velocity) a bolt may
    /// start: the muzzle's offset and a second of the relay's view lagging behind.
    static constexpr float kMuzzleReach = 40.0f;
    static constexpr float kLagSeconds = 1.0f;
    /// Base damage a monster's bolt may carry (no replicated field to check it against yet).
    static constexpr float kMaxUnownedDamage = 500.0f;

    net::ClaimResult operator()(const net::SpawnClaim& c) const {
        const std::optional<float> dealt = c.Float(c.spawn, damage);
        const std::optional<std::string> shooter = c.Text(c.spawn, shooterName);
        if (!dealt || !shooter)
            return net::ClaimResult::Hostile("its damage or shooter is unreadable");
        if (!std::isfinite(*dealt) || *dealt < 0.0f)
            return net::ClaimResult::Hostile("its damage is negative");
        if (!c.spawn.inputAuthority.IsValid()) return Unowned(c, *dealt, *shooter);

        const net::SpawnMessage* ship = c.OwnObject(Templates::kShipKind);
        if (!ship) return net::ClaimResult::Refused("its shooter has no ship");
        const std::optional<std::string> pilot = c.Text(*ship, shipPilot);
        const std::optional<float> allowed = c.Float(*ship, shipDamage);
        if (!pilot || !allowed) return net::ClaimResult::Refused("its ship's fields are unknown");
        // A ship spawned before its start-up named it: the relay waits for its first state.
        if (pilot->empty()) return net::ClaimResult::Refused("its ship has no pilot name yet");
        if (*shooter != *pilot)
            return net::ClaimResult::Hostile("its shooter is not its ship's pilot");
        // The pilot's start-up writes the name and laserDamage together: with the name known,
        // the relay's laserDamage is the ship's own.
        if (*dealt > *allowed + 1e-3f * std::abs(*allowed) + 1e-4f)
            return net::ClaimResult::Hostile("its damage exceeds its ship's laserDamage");
        Vec3 where = ship->position;
        float speed = 0.0f;
        if (c.Updated(*ship, shipMotion))
            if (std::optional<NetMotion> m = c.Read<NetMotion>(*ship, shipMotion)) {
                const auto ticks = static_cast<std::uint16_t>(c.tick - m->tick);
                const float age = std::min(static_cast<float>(ticks) / 50.0f, 60.0f);
                where = m->position + m->velocity * age;
                speed = Magnitude(m->velocity);
            }
        if (Distance(where, c.spawn.position) > kMuzzleReach + speed * kLagSeconds)
            return net::ClaimResult::Refused("it starts far from its ship");
        return {};
    }

    net::ClaimResult Unowned(const net::SpawnClaim& c, float dealt,
                             const std::string& shooter) const {
        if (dealt > kMaxUnownedDamage)
            return net::ClaimResult::Hostile("its damage is out of range");
        for (const net::SpawnMessage* ship : c.ObjectsOfKind(Templates::kShipKind))
            if (std::optional<std::string> pilot = c.Text(*ship, shipPilot);
                pilot && !pilot->empty() && *pilot == shooter)
                return net::ClaimResult::Hostile("a monster's bolt names a pilot as its shooter");
        return {};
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
        rule.maxLive = 600;
        rule.perSecond = 50;
        rule.burst = 100;
        rule.claims = boltClaims;
    }
    // Monsters' bolts come from the master with no input authority; every monster of the
    // battle fires through it, so their caps are the whole battle's.
    for (std::string_view monsterBolt :
         {Templates::kStoneMonsterBolt, Templates::kSpaceshipMonsterBolt}) {
        net::SpawnRule& rule = rules.Declare(std::string(monsterBolt));
        rule.kind = "monster bolt";
        rule.source = net::SpawnSource::Master;
        rule.maxLive = 4000;
        rule.perSecond = 400;
        rule.burst = 800;
        rule.claims = boltClaims;
    }
    // The ships' specials: a pilot's own salvo of up to twenty missiles a reload, one heavy
    // missile and one beam at a time.
    struct Special {
        std::string_view name;
        int maxLive;
        double perSecond, burst;
    };
    for (const Special& special :
         {Special{Templates::kMissile, 120, 40, 60}, Special{Templates::kHeavyMissile, 4, 2, 4},
          Special{Templates::kBeam, 4, 2, 4}}) {
        net::SpawnRule& rule = rules.Declare(std::string(special.name));
        rule.source = net::SpawnSource::OwnInput;
        rule.maxLive = special.maxLive;
        rule.perSecond = special.perSecond;
        rule.burst = special.burst;
    }
    templates.Register(std::string(Templates::kBigExplosion), [](Scene& s) -> GameObject& {
        return BuildExplosion(s, Templates::kBigExplosion, 6.0f, 3.0f, 1.0f);
    });
    templates.Register(std::string(Templates::kHitExplosion), [](Scene& s) -> GameObject& {
        return BuildExplosion(s, Templates::kHitExplosion, 1.5f, 1.2f, 0.6f);
    });
    templates.Register(std::string(Templates::kCoin),
                       [](Scene& s) -> GameObject& { return BuildCoin(s); });
}

}  // namespace orv
