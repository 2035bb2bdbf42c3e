// Projectiles and effects of the battle.
#include "content/battle/BattleTemplates.hpp"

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
#include "game/weapons/Laser.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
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
    body.SetContinuous(true);  // fast bolts sweep each step, so they cannot jump over a ship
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
    for (std::size_t i = 0; i < kShipLevels.size(); ++i) {
        const std::string name(Templates::kLaserBolt[i]);
        const float level = kShipLevels[i];
        templates.Register(
            name, [name, level](Scene& s) -> GameObject& { return BuildBolt(s, name, level); });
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
