// The ships' missiles, beam and blast, and the radar's marker. Projectile names begin with a
// prefix the radar skips ("Missile", "leaser"), so no radar ever locks onto a shot, and the
// missiles' names contain "Missile", which tells a missile that it met another one.
#include "content/battle/WeaponTemplates.hpp"

#include <string>

#include "content/assets/AssetNames.hpp"
#include "content/battle/EffectLifetime.hpp"
#include "content/battle/ShockWave.hpp"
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
#include "game/weapons/LaserForSerBigMagic.hpp"
#include "game/weapons/MilitaryMissile.hpp"
#include "game/weapons/NuclearExplosion.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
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

}  // namespace

void RegisterWeaponTemplates(Runtime& runtime) {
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
