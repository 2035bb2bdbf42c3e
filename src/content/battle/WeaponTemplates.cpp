// The ships' missiles, beam and blast, and the radar's marker. Projectile names begin with a
// prefix the radar skips ("Missile", "leaser"), so no radar ever locks onto a shot, and the
// missiles' names contain "Missile", which tells a missile that it met another one.
#include "content/battle/WeaponTemplates.hpp"

#include <string>

#include "content/assets/AssetNames.hpp"
#include "content/battle/EffectLifetime.hpp"
#include "content/battle/ShockWave.hpp"
#include "content/battle/ShooterClaims.hpp"
#include "content/battle/TemplateNames.hpp"
#include "content/ui/UiFactory.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioClipLibrary.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/ScreenMarker.hpp"
#include "engine/ui/Text.hpp"
#include "game/ship/ShipCatalog.hpp"
#include "game/ship/ShipTuning.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "game/weapons/LaserForSerBigMagic.hpp"
#include "game/weapons/MilitaryMissile.hpp"
#include "game/weapons/NuclearExplosion.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/SpawnRules.hpp"
#include "physics/BoxCollider.hpp"
#include "physics/Rigidbody.hpp"
#include "physics/SphereCollider.hpp"

namespace orv {

namespace {

AudioSource& AddSound(Scene& scene, GameObject& holder, std::string_view clip, float volume,
                      bool loop) {
    AudioSource& s = holder.AddComponent<AudioSource>();
    if (auto* library = scene.runtime().Service<AudioClipLibrary>()) s.clip = library->Find(clip);
    s.SetVolume(volume);
    s.loop = loop;
    s.playOnAwake = true;
    return s;
}

struct MissileLook {
    float size;
    float speed;      ///< faster than any ship, so that a missile catches a fleeing one
    float turnSpeed;  ///< turns hard enough to reach targets off the nose and circling ones
    Vec4 body;
    Vec4 smoke;
    float smokeSize;
    std::string_view explosion;
};

GameObject& BuildMissile(Scene& scene, std::string_view name, const MissileLook& look) {
    GameObject& missile = scene.CreateObject(std::string(name));
    missile.AddComponent<NetworkObject>();
    // A homing missile turns every step: a new sample only when the receivers' straight-line
    // guess is off by half a unit or its velocity by a few degrees, not on every turn.
    NetworkTransform& motion = missile.AddComponent<NetworkTransform>();
    motion.positionTolerance = 0.5f;
    motion.velocityTolerance = 8.0f;
    motion.rotationToleranceDeg = 4.0f;
    Rigidbody& body = missile.AddComponent<Rigidbody>();
    body.SetMass(0.1f * look.size);
    body.SetContinuous(true);
    SphereCollider& shape = missile.AddComponent<SphereCollider>();
    shape.radius = 0.45f * look.size;
    shape.isTrigger = true;
    MeshRenderer& mesh =
        missile.AddComponent<MeshRenderer>(std::string(Meshes::kMissile), look.body, Material::Lit);
    mesh.scale = Vec3(2.0f * look.size);
    MilitaryMissile& logic = missile.AddComponent<MilitaryMissile>();
    logic.ExplTemplate = std::string(look.explosion);
    logic.missileSpeed = look.speed;
    logic.turnSpeed = look.turnSpeed;

    // Engine glow and a smoke trail left behind the tail.
    GameObject& tail = scene.CreateObject("Exhaust", &missile);
    tail.transform().SetLocalPosition({0, 0, -1.2f * look.size});
    MeshRenderer& glow = tail.AddComponent<MeshRenderer>(
        std::string(Meshes::kExplosion), Vec4(1.0f, 0.6f, 0.2f, 0.9f), Material::Additive);
    glow.scale = Vec3(0.35f * look.size);
    ParticleEffect& smoke = tail.AddComponent<ParticleEffect>();
    smoke.playOnAwake = true;
    smoke.loop = true;
    smoke.emissionRate = 70;
    smoke.startLifetime = 1.6f;
    smoke.startSpeed = 0.6f;
    smoke.startSize = look.smokeSize;
    smoke.startColor = look.smoke;
    AddSound(scene, missile, Sounds::kMissileLaunch, 0.6f, false);
    return missile;
}

// A long, bright core inside a wider glow, with the trigger volume that it damages.
GameObject& BuildBeam(Scene& scene) {
    constexpr float kLength = 300.0f;
    constexpr float kWidth = 9.0f;
    GameObject& beam = scene.CreateObject(std::string(Templates::kBeam));
    beam.AddComponent<NetworkObject>();
    beam.AddComponent<NetworkTransform>();
    Rigidbody& body = beam.AddComponent<Rigidbody>();
    body.SetMass(0.1f);
    BoxCollider& volume = beam.AddComponent<BoxCollider>(Vec3(kWidth, kWidth, kLength));
    volume.center = Vec3(0.0f, 0.0f, kLength * 0.5f);
    volume.isTrigger = true;
    MeshRenderer& core = beam.AddComponent<MeshRenderer>(
        std::string(Meshes::kBeam), Vec4(0.85f, 0.95f, 1.0f, 1.0f), Material::Emissive);
    core.scale = Vec3(1.6f, 1.6f, kLength);
    GameObject& sheath = scene.CreateObject("BeamGlow", &beam);
    MeshRenderer& glow = sheath.AddComponent<MeshRenderer>(
        std::string(Meshes::kBeam), Vec4(0.3f, 0.6f, 1.0f, 0.55f), Material::Additive);
    glow.scale = Vec3(kWidth, kWidth, kLength);
    GameObject& flare = scene.CreateObject("BeamFlare", &beam);
    MeshRenderer& flash = flare.AddComponent<MeshRenderer>(
        std::string(Meshes::kExplosion), Vec4(0.5f, 0.8f, 1.0f, 0.8f), Material::Additive);
    flash.scale = Vec3(3.0f);
    ParticleEffect& sparks = flare.AddComponent<ParticleEffect>();
    sparks.playOnAwake = true;
    sparks.loop = true;
    sparks.emissionRate = 60;
    sparks.startSpeed = 5;
    sparks.startSize = 1.0f;
    sparks.startColor = Vec4(0.6f, 0.85f, 1.0f, 1.0f);
    beam.AddComponent<LaserForSerBigMagic>();
    AddSound(scene, beam, Sounds::kBeamHum, 0.6f, true);
    return beam;
}

// The heavy missile's blast: a fireball, a flat shock wave racing outwards, and the damage.
GameObject& BuildNuclearBlast(Scene& scene) {
    GameObject& blast = scene.CreateObject(std::string(Templates::kNuclearBlast));
    blast.AddComponent<NetworkObject>();
    NuclearExplosion& logic = blast.AddComponent<NuclearExplosion>();
    logic.shooterName = "Nuclear Blast";

    MeshRenderer& fireball = blast.AddComponent<MeshRenderer>(
        std::string(Meshes::kExplosion), Vec4(1.0f, 0.75f, 0.35f, 1.0f), Material::Additive);
    fireball.scale = Vec3(10.0f);
    ShockWave& grow = blast.AddComponent<ShockWave>();
    grow.startSize = 10.0f;
    grow.endSize = 90.0f;
    grow.seconds = 4.5f;

    GameObject& ring = scene.CreateObject("ShockWave", &blast);
    MeshRenderer& disc = ring.AddComponent<MeshRenderer>(
        std::string(Meshes::kExplosion), Vec4(0.75f, 0.85f, 1.0f, 0.8f), Material::Additive);
    disc.scale = Vec3(1.0f);
    ShockWave& wave = ring.AddComponent<ShockWave>();
    wave.startSize = 5.0f;
    wave.endSize = 700.0f;
    wave.seconds = 3.0f;
    wave.shape = Vec3(1.0f, 0.025f, 1.0f);

    ParticleEffect& debris = blast.AddComponent<ParticleEffect>();
    debris.playOnAwake = true;
    debris.duration = 3.0f;
    debris.emissionRate = 300;
    debris.startLifetime = 2.0f;
    debris.startSize = 6.0f;
    debris.startSpeed = 60.0f;
    debris.startColor = Vec4(1.0f, 0.6f, 0.2f, 1.0f);
    AddSound(scene, blast, Sounds::kNuclearBlast, 1.0f, false);
    return blast;
}

// The radar marker: a picture above the target and its name and distance under it, drawn on a
// small canvas that faces the camera.
GameObject& BuildRadarMarker(Scene& scene) {
    GameObject& marker = scene.CreateObject(std::string(Templates::kRadarMarker));
    Canvas& canvas = marker.AddComponent<Canvas>();
    canvas.renderMode = CanvasRenderMode::WorldSpace;
    canvas.minScreenFraction = 0.07f;
    canvas.maxScreenFraction = 0.2f;
    marker.AddComponent<RectTransform>().sizeDelta = Vec2(400.0f, 400.0f);
    // Off screen the target is shown by an arrow at the screen's edge, with the label's text.
    marker.AddComponent<ScreenMarker>().color = Vec4(1.0f, 0.85f, 0.3f, 1.0f);
    GameObject& picture =
        ui::MakeRect(scene, "Picture", marker, {{0.5f, 0.5f}, {0, 60}, {170, 170}, {0.5f, 0.5f}});
    picture.AddComponent<Image>().sprite = std::string(Sprites::kRadarDefault);
    Text& label = ui::MakeText(scene, "Label", marker,
                               {{0.5f, 0.5f}, {0, -110}, {900, 200}, {0.5f, 0.5f}}, "", 80);
    label.alignment = TextAlignment::UpperCenter;
    label.color = Vec4(0.75f, 1.0f, 0.85f, 1.0f);
    return marker;
}

// How often a ship may fire its weapons, as the relay can know it. Every missile of a salvo
// carries the session tick its salvo was fired on (its first pose sample), so a salvo is told
// apart from the next however the network bunches them. The main weapon's reload is cut by an
// upgrade the relay does not see, down to nothing: a salvo a tick at most. The specials reload
// in `reloadTimeS` at level 100 and never below it.
constexpr int kTicksPerSecond = 50;
/// A salvo's tick may run this far ahead of the relay's (the clocks are aligned to a step or
/// two); a lie about it cannot buy more than a salvo a tick.
constexpr int kTickLead = 25;
/// A special's reload as the relay sees it may look shorter by this much (clock alignment).
constexpr double kReloadSlackSeconds = 2.0;

/// Whether one more shot of a salvo fired on `tick` (or a special) fits the ship's tally; the
/// verdict uses the ship's tally when it does.
net::ClaimResult SalvoFits(const net::SpawnClaim& c, const ShooterShip& ship, std::uint16_t tick,
                           int perSalvo, double reloadSeconds) {
    if (static_cast<std::int16_t>(tick - static_cast<std::uint16_t>(c.tick)) > kTickLead)
        return net::ClaimResult::Hostile("its salvo is stamped ahead of the session's clock");
    const net::SpawnTally tally = c.TallyOf(*ship.record);
    if (tally.count == 0) return net::ClaimResult::Using(ship.record->id, true, tick);
    const auto since = static_cast<std::int16_t>(tick - static_cast<std::uint16_t>(tally.key));
    if (since == 0) {
        if (tally.count < perSalvo) return net::ClaimResult::Using(ship.record->id);
        return net::ClaimResult::Hostile("more missiles than its salvo holds");
    }
    if (since > 0 && since >= (reloadSeconds - kReloadSlackSeconds) * kTicksPerSecond)
        return net::ClaimResult::Using(ship.record->id, true, tick);
    return net::ClaimResult::Hostile(since > 0 ? "fired again before its reload"
                                               : "its salvo is stamped before the last one");
}

/// A special fires once a battle below level 100, and once a `reloadTimeS` at level 100.
double SpecialReloadSeconds(const ShooterShip& ship) {
    return ship.variant.level == 100.0f ? SpaceshipController::kDefaultReloadTimeS : 1e12;
}

// A missile comes from an X-wing (the heavy missile from a Yamato) of its own pilot, near the
// ship, with the damage the special's rule gives that ship, and no more of them than a salvo.
struct MissileClaims {
    ShooterClaims ships;
    net::FieldRef damage, shooterName;
    bool heavy;

    MissileClaims(net::SpawnRuleBook& book, bool isHeavy)
        : ships(book),
          damage(book.Field(&MilitaryMissile::damage)),
          shooterName(book.Field(&MilitaryMissile::shooterName)),
          heavy(isHeavy) {}

    net::ClaimResult operator()(const net::SpawnClaim& c) const {
        net::ClaimResult refusal;
        const std::optional<ShooterShip> ship = ships.Ship(c, refusal);
        if (!ship) return refusal;
        if (ship->variant.type != (heavy ? 2.0f : 1.0f))
            return net::ClaimResult::Hostile("its ship does not fire it");
        const std::optional<std::string> shooter = c.Text(c.spawn, shooterName);
        if (!shooter || !ShooterClaims::IsSender(c, *shooter))
            return net::ClaimResult::Hostile("its shooter is not its pilot");
        const float most = heavy ? ship->laserDamage + ShipTuning::kHeavyMissileBonusDamage
                                 : kMissileBaseDamage + ship->laserDamage;
        if (net::ClaimResult r = ShooterClaims::DamageWithin(c.Float(c.spawn, damage), most);
            !r.allowed())
            return r;
        if (c.update) return {};
        if (net::ClaimResult r = ShooterClaims::Near(ship->pose, c.spawn.position,
                                                     ShooterClaims::kReach, "its ship");
            !r.allowed())
            return r;
        const std::uint16_t tick = ShooterClaims::SpawnTick(c, ships.motion());
        return heavy ? SalvoFits(c, *ship, tick, 1, SpecialReloadSeconds(*ship))
                     : SalvoFits(c, *ship, tick, MissileSalvoSize(ship->variant.level),
                                 1.0 / kTicksPerSecond);
    }
    /// The missile template's own damage, to which the X-wing adds its laserDamage.
    static constexpr float kMissileBaseDamage = 10.0f;
};

// The beam carries nothing a peer could forge (its damage and shooter stay on the spawning
// peer): it comes from a Serenity of its own pilot, near the ship, once a reload.
struct BeamClaims {
    ShooterClaims ships;
    explicit BeamClaims(net::SpawnRuleBook& book) : ships(book) {}
    net::ClaimResult operator()(const net::SpawnClaim& c) const {
        net::ClaimResult refusal;
        const std::optional<ShooterShip> ship = ships.Ship(c, refusal);
        if (!ship) return refusal;
        if (ship->variant.type != 0.0f) return net::ClaimResult::Hostile("its ship has no beam");
        if (c.update) return {};
        if (net::ClaimResult r = ShooterClaims::Near(ship->pose, c.spawn.position,
                                                     ShooterClaims::kReach, "its ship");
            !r.allowed())
            return r;
        return SalvoFits(c, *ship, ShooterClaims::SpawnTick(c, ships.motion()), 1,
                         SpecialReloadSeconds(*ship));
    }
};

// The nuclear blast goes off where one of its pilot's heavy missiles ends, once per missile:
// the missile spawns it just before its despawn, so the relay still holds the missile.
struct BlastClaims {
    net::FieldRef motion;
    /// How far from the relay's view of the missile the blast may be (the missile turns).
    static constexpr float kReach = 30.0f;
    explicit BlastClaims(net::SpawnRuleBook& book)
        : motion(book.Field(NetworkTransform::MotionProperty())) {}
    net::ClaimResult operator()(const net::SpawnClaim& c) const {
        if (c.update) return {};
        const net::SpawnMessage* nearest = nullptr;
        RelayPose nearestPose;
        float best = 0.0f;
        bool spent = false;
        for (const net::SpawnMessage* m : c.ObjectsOfKind(Templates::kHeavyMissile)) {
            if (m->inputAuthority != c.sender) continue;
            if (c.TallyOf(*m).count > 0) {
                spent = true;
                continue;
            }
            const RelayPose pose =
                ShooterClaims::PoseOf(c, *m, motion, ShooterClaims::SpawnTick(c, motion));
            const float d = Distance(pose.where, c.spawn.position);
            if (!nearest || d < best) nearest = m, nearestPose = pose, best = d;
        }
        if (!nearest)
            return net::ClaimResult::Hostile(spent ? "its heavy missile already set one off"
                                                   : "no heavy missile of its pilot ended there");
        if (net::ClaimResult r =
                ShooterClaims::Near(nearestPose, c.spawn.position, kReach, "its heavy missile");
            !r.allowed())
            return r;
        return net::ClaimResult::Using(nearest->id);
    }
};

void DeclareWeaponRules(net::SpawnRuleBook& rules) {
    // A pilot's own salvos of up to twenty missiles, one heavy missile and one beam at a time.
    struct Special {
        std::string_view name;
        net::ClaimFamily family;
        std::size_t maxLive;
        double perSecond, burst;
    };
    for (const Special& special :
         {Special{Templates::kMissile, net::ClaimFamily::Missile, 120, 40, 60},
          Special{Templates::kHeavyMissile, net::ClaimFamily::HeavyMissile, 4, 2, 4},
          Special{Templates::kBeam, net::ClaimFamily::Beam, 4, 2, 4},
          Special{Templates::kNuclearBlast, net::ClaimFamily::Blast, 4, 2, 4}}) {
        net::SpawnRule& rule = rules.Declare(std::string(special.name));
        rule.family = special.family;
        rule.source = net::SpawnSource::OwnInput;
        rule.maxLive = special.maxLive;
        rule.perSecond = special.perSecond;
        rule.burst = special.burst;
    }
    rules.Declare(std::string(Templates::kMissile)).claims = MissileClaims(rules, false);
    rules.Declare(std::string(Templates::kHeavyMissile)).claims = MissileClaims(rules, true);
    rules.Declare(std::string(Templates::kBeam)).claims = BeamClaims(rules);
    rules.Declare(std::string(Templates::kNuclearBlast)).claims = BlastClaims(rules);
}

}  // namespace

void RegisterWeaponTemplates(Runtime& runtime) {
    DeclareWeaponRules(net::SpawnRulesOf(runtime));
    TemplateRegistry& templates = runtime.templates();
    templates.Register(std::string(Templates::kMissile), [](Scene& s) -> GameObject& {
        return BuildMissile(s, Templates::kMissile,
                            {1.0f, 90.0f, 4.0f, Vec4(0.85f, 0.87f, 0.9f, 1.0f),
                             Vec4(0.7f, 0.7f, 0.72f, 0.8f), 0.9f, Templates::kHitExplosion});
    });
    templates.Register(std::string(Templates::kHeavyMissile), [](Scene& s) -> GameObject& {
        return BuildMissile(s, Templates::kHeavyMissile,
                            {3.0f, 70.0f, 2.5f, Vec4(0.35f, 0.36f, 0.4f, 1.0f),
                             Vec4(1.0f, 0.55f, 0.25f, 0.9f), 2.5f, Templates::kNuclearBlast});
    });
    templates.Register(std::string(Templates::kBeam),
                       [](Scene& s) -> GameObject& { return BuildBeam(s); });
    templates.Register(std::string(Templates::kNuclearBlast),
                       [](Scene& s) -> GameObject& { return BuildNuclearBlast(s); });
    templates.Register(std::string(Templates::kRadarMarker),
                       [](Scene& s) -> GameObject& { return BuildRadarMarker(s); });
}

}  // namespace orv
