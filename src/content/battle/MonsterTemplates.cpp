// The monsters of the battle: both kinds at six levels, their bolts, and the spawn areas.
#include "content/battle/MonsterTemplates.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/assets/AssetNames.hpp"
#include "content/battle/EffectLifetime.hpp"
#include "content/battle/MonsterLook.hpp"
#include "content/battle/ShooterClaims.hpp"
#include "content/battle/TemplateNames.hpp"
#include "core/Format.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioClipLibrary.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/Animator.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/TextLabel3D.hpp"
#include "game/monsters/MonsterGeneratorlvl1.hpp"
#include "game/monsters/SpaceshipMonster.hpp"
#include "game/monsters/StoneMonster.hpp"
#include "game/weapons/Laser.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/SpawnRules.hpp"
#include "physics/BoxCollider.hpp"
#include "physics/Rigidbody.hpp"
#include "physics/SphereCollider.hpp"

namespace orv {

namespace {

// Kept here and not in Templates because both uses are in this file: the registration and the name
// each monster hands to its MonsterLook.
constexpr std::string_view kMonsterBurst = "MonsterBurst";
/// Base radius of a stone monster's bolt; the monster scales it by its level + 1.
constexpr float kStoneBoltRadius = 0.12f;
// Used as it stands at every level, unlike the stone bolt's radius.
constexpr float kSpaceshipBoltRadius = 0.35f;

// Picks the component, mesh, collider factor, bolt and label tint in BuildMonster, and the
// template array in BuildSpawnAreas.
enum class Kind { Stone, Spaceship };

// Editor values of one template.
struct MonsterRow {
    // Sets more than the monster's LVL: the model's size, the number in its name, the stone bolt's
    // radius and whether it gets an Animator all follow from it.
    float level;
    float health;
    float detectionRange;
    float attackRange;
    float attackCooldown;
    Vec3 color;  // stone: grey to glowing red rock; ships: green to crimson hulls
};

// Row i is built under the name Templates::kStoneMonster[i], so the order matters. The levels must
// also agree with Templates::kMonsterLevels, from which the spawn areas take the number in their
// names. In each row the attack range is shorter than the detection range.
constexpr MonsterRow kStoneRows[6] = {
    {1, 100, 60, 35, 2.0f, {0.55f, 0.5f, 0.46f}},
    {5, 150, 70, 40, 2.0f, {0.5f, 0.45f, 0.4f}},
    {10, 250, 80, 45, 1.8f, {0.45f, 0.38f, 0.34f}},
    {25, 500, 100, 60, 1.6f, {0.5f, 0.32f, 0.25f}},
    {60, 1200, 130, 80, 1.5f, {0.55f, 0.25f, 0.18f}},
    {100, 2500, 160, 100, 1.2f, {0.6f, 0.16f, 0.1f}},
};
// Level, health and cooldown equal those of the stone row at the same index; the ships differ in
// detecting and attacking from farther away.
constexpr MonsterRow kSpaceshipRows[6] = {
    {1, 100, 80, 50, 2.0f, {0.35f, 0.6f, 0.4f}},
    {5, 150, 90, 60, 2.0f, {0.3f, 0.55f, 0.55f}},
    {10, 250, 100, 70, 1.8f, {0.35f, 0.4f, 0.7f}},
    {25, 500, 120, 85, 1.6f, {0.55f, 0.35f, 0.7f}},
    {60, 1200, 150, 110, 1.5f, {0.7f, 0.3f, 0.45f}},
    {100, 2500, 200, 140, 1.2f, {0.75f, 0.15f, 0.15f}},
};

/// Models grow with the level.
float SizeFor(float level) {
    // Level 1 gives 1.72, level 10 gives 2.8 and level 100 gives 13.6. Collider, labels, muzzle
    // and clip movement all scale from this value.
    return 1.6f + 0.12f * level;
}

float BodyRadius(Kind kind, float level) {
    return (kind == Kind::Stone ? 1.05f : 1.4f) * SizeFor(level);
}

float BoltRadius(Kind kind, float level) {
    return kind == Kind::Stone ? kStoneBoltRadius * (level + 1.0f) : kSpaceshipBoltRadius;
}

std::string LevelText(float level) {
    // The cast drops the decimals: std::to_string on the float itself would give "5.000000"
    // instead of "5".
    return std::to_string(static_cast<int>(level));
}

// Name and health labels and the health bar, above the model, all facing the camera. They are
// sized in the world, so they stay readable out to a hundred units or so without filling the
// screen up close.
void BuildLabels(Scene& scene, GameObject& root, Monster& monster, float size, float top,
                 Vec4 tint) {
    constexpr float kFontPixels = 32.0f;  // TextLabel3D's font size: world height / pixels
    const float barWidth = std::max(5.0f, 2.2f * size);
    const float nameHeight = 1.4f + 0.2f * size;
    const float healthHeight = 1.0f + 0.12f * size;

    GameObject& canvasObj = scene.CreateObject("HealthBarCanvas", &root);
    canvasObj.transform().SetLocalPosition({0, top + 1.2f, 0});
    // A world canvas 250 × 30 units, one unit being its scale in world units.
    canvasObj.transform().SetLocalScale(Vec3(barWidth / 250.0f));
    Canvas& canvas = canvasObj.AddComponent<Canvas>();
    canvas.renderMode = CanvasRenderMode::WorldSpace;
    canvas.maxScreenFraction = 0.14f;
    canvasObj.AddComponent<RectTransform>().Place({0.5f, 0.5f}, {0, 0}, {250, 30});
    GameObject& back = scene.CreateObject("HealthBar", &canvasObj);
    back.AddComponent<RectTransform>().Stretch();
    back.AddComponent<Panel>().color = Vec4(0.05f, 0.05f, 0.08f, 0.85f);
    GameObject& fillObj = scene.CreateObject("HealthBarFill", &back);
    fillObj.AddComponent<RectTransform>().Stretch(3.0f);
    Image& fill = fillObj.AddComponent<Image>();
    fill.color = Vec4(0.95f, 0.2f, 0.2f, 1.0f);
    fill.filled = true;
    fill.fillMethod = FillMethod::Horizontal;
    monster.healthBarFill = fill;

    GameObject& hp = scene.CreateObject("HealthLabel", &root);
    hp.transform().SetLocalPosition({0, top + 1.2f + 0.6f * healthHeight + 0.4f, 0});
    TextLabel3D& hpLabel = hp.AddComponent<TextLabel3D>();
    hpLabel.color = Vec4(1.0f, 0.9f, 0.9f, 1.0f);
    hpLabel.characterSize = healthHeight / kFontPixels;
    hpLabel.maxScreenFraction = 0.028f;
    monster.healthText = hpLabel;

    GameObject& name = scene.CreateObject("NameLabel", &root);
    name.transform().SetLocalPosition(
        {0, top + 1.2f + 1.2f * healthHeight + 0.5f * nameHeight + 0.6f, 0});
    TextLabel3D& nameLabel = name.AddComponent<TextLabel3D>();
    nameLabel.color = tint;
    nameLabel.characterSize = nameHeight / kFontPixels;
    nameLabel.maxScreenFraction = 0.034f;
    monster.nameText = nameLabel;
}

GameObject& BuildMonster(Scene& scene, Kind kind, const MonsterRow& row, const std::string& name) {
    const float size = SizeFor(row.level);
    GameObject& root = scene.CreateObject(name);
    root.SetTag("Monster");
    root.AddComponent<NetworkObject>();
    root.AddComponent<NetworkTransform>();
    // Kinematic: it moves where its pursuit puts it and pushes ships, nothing pushes it.
    root.AddComponent<Rigidbody>().SetKinematic(true);
    const float radius = BodyRadius(kind, row.level);
    root.AddComponent<SphereCollider>().radius = radius;

    Monster* monster = nullptr;
    float boltRadius = 0;
    if (kind == Kind::Stone) {
        auto& m = root.AddComponent<StoneMonster>();
        m.monsterName = "Stone Monster Lv " + LevelText(row.level);
        m.laserTemplate = std::string(Templates::kStoneMonsterBolt);
        boltRadius = BoltRadius(kind, row.level);
        monster = &m;
    } else {
        auto& m = root.AddComponent<SpaceshipMonster>();
        m.monsterName = "Spaceship Monster Lv " + LevelText(row.level);
        m.laserTemplate = std::string(Templates::kSpaceshipMonsterBolt);
        boltRadius = kSpaceshipBoltRadius;
        monster = &m;
    }
    monster->LVL = row.level;
    monster->health = row.health;
    monster->detectionRange = row.detectionRange;
    monster->attackRange = row.attackRange;
    monster->attackCooldown = row.attackCooldown;
    monster->coinTemplate = std::string(Templates::kCoin);
    if (row.level <= Monster::kClipLevelLimit) root.AddComponent<Animator>().Play(Monster::IDLE);

    // The model sits on a child, so clips can move it without moving the networked root.
    GameObject& body = scene.CreateObject("Body", &root);
    const Vec4 color(row.color, 1.0f);
    MeshRenderer& mesh = body.AddComponent<MeshRenderer>(
        std::string(kind == Kind::Stone ? Meshes::kStoneMonster : Meshes::kSpaceshipMonster), color,
        Material::Lit);
    mesh.scale = Vec3(size);

    // Muzzle: ahead of the hull by more than the widest bolt, so a bolt never starts inside it.
    GameObject& muzzle = scene.CreateObject("Muzzle", &root);
    muzzle.transform().SetLocalPosition({0, 0, radius + boltRadius + 1.0f});
    monster->laserSpawnPoint = muzzle.transform();

    const Vec4 tint =
        kind == Kind::Stone ? Vec4(1.0f, 0.7f, 0.45f, 1.0f) : Vec4(0.6f, 1.0f, 0.6f, 1.0f);
    BuildLabels(scene, root, *monster, size, radius, tint);

    MonsterLook& look = root.AddComponent<MonsterLook>();
    look.body = body.transform();
    look.size = size;
    look.deathEffectTemplate = std::string(kMonsterBurst);
    return root;
}

// The collider's radius and the mesh's scale are separate arguments, so changing how a bolt looks
// does not change what it hits. Speed and damage are not set here.
GameObject& BuildMonsterBolt(Scene& scene, std::string_view name, float radius, float meshScale,
                             Vec4 color) {
    GameObject& bolt = scene.CreateObject(std::string(name));
    bolt.AddComponent<NetworkObject>();
    bolt.AddComponent<NetworkTransform>();
    Rigidbody& body = bolt.AddComponent<Rigidbody>();
    body.SetMass(0.05f);
    body.SetBallistic(true);
    SphereCollider& shape = bolt.AddComponent<SphereCollider>();
    shape.radius = radius;
    shape.isTrigger = true;
    bolt.AddComponent<MeshRenderer>(std::string(Meshes::kBolt), color, Material::Emissive).scale =
        Vec3(meshScale);
    bolt.AddComponent<Laser>();
    return bolt;
}

// A local effect, played by each peer's own copy of a dying monster.
GameObject& BuildBurst(Scene& scene) {
    // Gets no NetworkObject, which is what keeps each copy local to the peer that created it.
    GameObject& boom = scene.CreateObject(std::string(kMonsterBurst));
    boom.AddComponent<MeshRenderer>(std::string(Meshes::kExplosion), Vec4(1.0f, 0.5f, 0.15f, 0.85f),
                                    Material::Additive)
        .scale = Vec3(4.0f);
    ParticleEffect& sparks = boom.AddComponent<ParticleEffect>();
    sparks.playOnAwake = true;
    sparks.duration = 1.0f;
    sparks.emissionRate = 160;
    sparks.startSize = 1.2f;
    sparks.startSpeed = 14.0f;
    sparks.startColor = Vec4(1.0f, 0.65f, 0.2f, 1.0f);
    // Without an audio library the source is left with no clip, and the flash and sparks are still
    // built.
    AudioSource& sound = boom.AddComponent<AudioSource>();
    if (auto* library = scene.runtime().Service<AudioClipLibrary>())
        sound.clip = library->Find(Sounds::kExplosion);
    sound.SetVolume(0.8f);
    sound.playOnAwake = true;
    // Outlasts the one second of sparks by half a second, so the last of them have time to fade
    // before the object goes.
    boom.AddComponent<EffectLifetime>().seconds = 1.5f;
    return boom;
}

MonsterFacts FactsOf(Kind kind, const MonsterRow& row) {
    MonsterFacts f;
    f.level = row.level;
    const float bonus = 10.0f * row.level;
    f.startHealth = kind == Kind::Stone ? row.health + bonus : row.health;
    f.coinsOnDeath = kind == Kind::Stone ? 2 * std::max(1, static_cast<int>(row.level / 10.0f)) : 1;
    // The muzzle sits a bolt's width and a unit ahead of the hull; a little more for its turn.
    f.muzzleReach = BodyRadius(kind, row.level) + BoltRadius(kind, row.level) + 11.0f;
    f.boltDamage = 5.0f * row.level;
    f.boltShooter = kind == Kind::Stone ? "Stone Monster LVL" + FormatGeneral(row.level)
                                        : "Spaceship Monster Lv " + LevelText(row.level);
    return f;
}

// A monster comes from the master (the spawn rule's source) and starts with no more health
// than its template gives it, nor gains more later.
struct MonsterClaims {
    net::FieldRef health;
    float most;
    net::ClaimResult operator()(const net::SpawnClaim& c) const {
        const std::optional<float> h = c.Float(c.spawn, health);
        if (!h || !std::isfinite(*h) || *h > most + 1e-3f * most)
            return net::ClaimResult::Hostile("its health is more than its template gives it");
        return {};
    }
};

// A monster's bolt leaves the muzzle of one of the master's monsters, with that monster's
// damage and shooter name: it never passes for a pilot's shot.
struct MonsterBoltClaims {
    net::FieldRef damage, shooterName, motion;
    explicit MonsterBoltClaims(net::SpawnRuleBook& book)
        : damage(book.Field(&Laser::damage)),
          shooterName(book.Field(&Laser::shooterName)),
          motion(book.Field(NetworkTransform::MotionProperty())) {}

    net::ClaimResult operator()(const net::SpawnClaim& c) const {
        const std::optional<std::string> shooter = c.Text(c.spawn, shooterName);
        if (!shooter) return net::ClaimResult::Hostile("its shooter is unreadable");
        const net::SpawnMessage* nearest = nullptr;
        RelayPose nearestPose;
        float best = 0.0f;
        for (const net::SpawnMessage* m : c.ObjectsOfKind(Templates::kMonsterKind)) {
            if (m->stateAuthority != c.sender) continue;
            const std::optional<MonsterFacts> f = MonsterFactsOf(m->templateName);
            if (!f || f->boltShooter != *shooter) continue;
            const RelayPose pose =
                ShooterClaims::PoseOf(c, *m, motion, ShooterClaims::SpawnTick(c, motion));
            const float d = Distance(pose.where, c.spawn.position);
            if (!nearest || d < best) nearest = m, nearestPose = pose, best = d;
        }
        if (!nearest)
            return net::ClaimResult::Hostile("no monster of its master fires under its name");
        const MonsterFacts facts = *MonsterFactsOf(nearest->templateName);
        if (net::ClaimResult r =
                ShooterClaims::DamageWithin(c.Float(c.spawn, damage), facts.boltDamage);
            !r.allowed())
            return r;
        if (c.update) return {};
        return ShooterClaims::Near(nearestPose, c.spawn.position, facts.muzzleReach, "its monster");
    }
};

// levelIndex is an index from 0 to 5 into the level and template arrays, not a level: index 3
// stands for the level 25 row.
struct AreaPlace {
    Kind kind;
    int levelIndex;
    Vec3 at;
    Vec3 size;
};

// The weakest stone monsters live in the cube players appear in (-250 to 200 on each axis), an
// area in each quarter, so a first fight is a short flight away from wherever a ship appears;
// the others lie outside the cube, low levels nearest, the strongest at the edges.
constexpr AreaPlace kAreas[] = {
    {Kind::Stone, 0, {-137, -25, 88}, {225, 450, 225}},
    {Kind::Stone, 0, {88, -25, 88}, {225, 450, 225}},
    {Kind::Stone, 0, {-137, -25, -137}, {225, 450, 225}},
    {Kind::Stone, 0, {88, -25, -137}, {225, 450, 225}},
    {Kind::Spaceship, 0, {-360, 40, -60}, {120, 80, 120}},
    {Kind::Stone, 1, {40, -40, 380}, {140, 90, 140}},
    {Kind::Spaceship, 1, {-60, 60, -400}, {140, 90, 140}},
    {Kind::Stone, 2, {-380, -140, 380}, {160, 100, 160}},
    {Kind::Spaceship, 2, {380, 160, -380}, {160, 100, 160}},
    {Kind::Stone, 3, {650, -120, -600}, {200, 120, 200}},
    {Kind::Spaceship, 4, {-700, 200, 650}, {240, 140, 240}},
    {Kind::Stone, 5, {0, -650, -850}, {260, 160, 260}},
};

}  // namespace

std::optional<MonsterFacts> MonsterFactsOf(std::string_view templateName) {
    for (int i = 0; i < 6; ++i) {
        if (templateName == Templates::kStoneMonster[i]) return FactsOf(Kind::Stone, kStoneRows[i]);
        if (templateName == Templates::kSpaceshipMonster[i])
            return FactsOf(Kind::Spaceship, kSpaceshipRows[i]);
    }
    return std::nullopt;
}

void RegisterMonsterTemplates(Runtime& runtime) {
    TemplateRegistry& templates = runtime.templates();
    net::SpawnRuleBook& rules = net::SpawnRulesOf(runtime);
    const net::FieldRef health = rules.Field(&Monster::health);
    // Monsters come from the master alone; every spawn area of the battle releases through it.
    auto declareMonster = [&](const std::string& name, Kind kind, const MonsterRow& row) {
        net::SpawnRule& rule = rules.Declare(name);
        rule.kind = std::string(Templates::kMonsterKind);
        rule.family = net::ClaimFamily::Monster;
        rule.source = net::SpawnSource::Master;
        rule.maxLive = 2000;
        rule.perSecond = 50;
        rule.burst = 200;
        rule.claims = MonsterClaims{health, FactsOf(kind, row).startHealth};
    };
    for (int i = 0; i < 6; ++i) {
        const std::string stone(Templates::kStoneMonster[i]);
        const std::string ship(Templates::kSpaceshipMonster[i]);
        templates.Register(stone, [stone, i](Scene& s) -> GameObject& {
            return BuildMonster(s, Kind::Stone, kStoneRows[i], stone);
        });
        templates.Register(ship, [ship, i](Scene& s) -> GameObject& {
            return BuildMonster(s, Kind::Spaceship, kSpaceshipRows[i], ship);
        });
        declareMonster(stone, Kind::Stone, kStoneRows[i]);
        declareMonster(ship, Kind::Spaceship, kSpaceshipRows[i]);
    }
    // Monsters' bolts come from the master with no input authority; every monster of the
    // battle fires through it, so their caps are the whole battle's.
    const MonsterBoltClaims boltClaims(rules);
    for (std::string_view monsterBolt :
         {Templates::kStoneMonsterBolt, Templates::kSpaceshipMonsterBolt}) {
        net::SpawnRule& rule = rules.Declare(std::string(monsterBolt));
        rule.kind = "monster bolt";
        rule.family = net::ClaimFamily::MonsterBolt;
        rule.source = net::SpawnSource::Master;
        rule.maxLive = 4000;
        rule.perSecond = 400;
        rule.burst = 800;
        rule.claims = boltClaims;
    }
    templates.Register(std::string(Templates::kStoneMonsterBolt), [](Scene& s) -> GameObject& {
        return BuildMonsterBolt(s, Templates::kStoneMonsterBolt, kStoneBoltRadius, 0.5f,
                                Vec4(1.0f, 0.45f, 0.1f, 1.0f));
    });
    templates.Register(std::string(Templates::kSpaceshipMonsterBolt), [](Scene& s) -> GameObject& {
        return BuildMonsterBolt(s, Templates::kSpaceshipMonsterBolt, kSpaceshipBoltRadius, 1.0f,
                                Vec4(0.4f, 1.0f, 0.3f, 1.0f));
    });
    templates.Register(std::string(kMonsterBurst),
                       [](Scene& s) -> GameObject& { return BuildBurst(s); });
}

// Creates the areas directly in the scene and not through the registry. They refer to monsters by
// template name only, and those names are the ones RegisterMonsterTemplates registers.
void BuildSpawnAreas(Scene& scene) {
    for (const AreaPlace& a : kAreas) {
        const float level = Templates::kMonsterLevels[a.levelIndex];
        const char* kind = a.kind == Kind::Stone ? "Stone" : "Spaceship";
        // The name is the prefix, the kind and the level, such as "Stone" and "1" for the first
        // row. No pair of kind and level index occurs twice in the table, so the names stay
        // distinct as long as the levels do.
        GameObject& area =
            scene.CreateObject(std::string(Templates::kSpawnAreaPrefix) + kind + LevelText(level));
        area.transform().SetPosition(a.at);
        area.AddComponent<NetworkObject>();
        BoxCollider& box = area.AddComponent<BoxCollider>(a.size);
        box.isTrigger = true;
        MonsterGeneratorlvl1& generator = area.AddComponent<MonsterGeneratorlvl1>();
        // Uses the same index as the level in the area's name, so the name and the monsters
        // released from it cannot drift apart.
        generator.monsterTemplate =
            std::string(a.kind == Kind::Stone ? Templates::kStoneMonster[a.levelIndex]
                                              : Templates::kSpaceshipMonster[a.levelIndex]);
        generator.spawnArea = box;
    }
}

}  // namespace orv
