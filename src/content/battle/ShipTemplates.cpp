// The player ship templates: one per variant, plus the spawner's fallback.
#include "content/battle/ShipTemplates.hpp"

#include <cmath>
#include <optional>
#include <string>

#include "content/assets/AssetNames.hpp"
#include "content/assets/ShipLook.hpp"
#include "content/battle/TemplateNames.hpp"
#include "content/ui/SettingsMenuBuilder.hpp"
#include "content/ui/UiFactory.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioClipLibrary.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/ScreenMarker.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/TextLabel3D.hpp"
#include "game/account/GuestProgress.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/hud/PlayerName.hpp"
#include "game/hud/RadarUI.hpp"
#include "game/ship/PadRegions.hpp"
#include "game/ship/PadView.hpp"
#include "game/ship/ShipCatalog.hpp"
#include "game/ship/ShipTuning.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "game/util/EventSystemManager.hpp"
#include "game/util/LookAtCamera.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/SpawnRules.hpp"
#include "physics/Rigidbody.hpp"
#include "physics/SphereCollider.hpp"

namespace orv {

namespace {

// Returns null when the runtime has no audio library, and the caller's source is then built
// without a clip. A ship can therefore be built where no sound is set up.
AudioClipRef Clip(Scene& scene, std::string_view name) {
    auto* library = scene.runtime().Service<AudioClipLibrary>();
    return library ? library->Find(name) : nullptr;
}

// Adds a new source on each call, even on the same holder, so every sound of a ship has its own
// clip, volume and loop setting.
AudioSource& AddSound(Scene& scene, GameObject& holder, std::string_view clip, float volume = 1.0f,
                      bool loop = false) {
    AudioSource& s = holder.AddComponent<AudioSource>();
    s.clip = Clip(scene, clip);
    s.SetVolume(volume);
    s.loop = loop;
    return s;
}

// Gives each effect a child object of its own, so it can have its own offset from the ship. `at`
// is in the ship's local space and is not scaled here: callers multiply by the ship's size where
// they need it.
ParticleEffect& AddEffect(Scene& scene, GameObject& ship, const char* name, Vec3 at, Vec4 color,
                          float size, bool loop, float duration) {
    GameObject& obj = scene.CreateObject(name, &ship);
    obj.transform().SetLocalPosition(at);
    ParticleEffect& e = obj.AddComponent<ParticleEffect>();
    e.startColor = color;
    e.startSize = size;
    e.loop = loop;
    e.duration = duration;
    return e;
}

// The on-screen pad, drawn exactly where the ship's step tests the pointer, and only once the
// device is seen to take touch.
void BuildPad(Scene& scene, GameObject& hud) {
    // The region is used twice: to look up the button's rectangle and as its index in the view's
    // list.
    struct PadButton {
        const char* name;
        PadView::Region region;
        const char* label;
        Vec4 color;
    };
    // The very low alphas, 0.07 and 0.08, keep the battle visible through the buttons.
    const Vec4 move{0.3f, 0.6f, 1.0f, 0.07f}, fire{1.0f, 0.3f, 0.2f, 0.08f},
        skill{0.8f, 0.4f, 1.0f, 0.07f}, speed{1.0f, 0.8f, 0.2f, 0.07f};
    const PadButton buttons[] = {
        {"PadUp", PadView::Up, "UP", move},           {"PadDown", PadView::Down, "DOWN", move},
        {"PadRight", PadView::Right, ">", move},      {"PadLeft", PadView::Left, "<", move},
        {"PadFire", PadView::Fire, "FIRE", fire},     {"PadSkill", PadView::Skill, "SKILL", skill},
        {"PadSpeed", PadView::Speed, "BOOST", speed},
    };
    GameObject& pad = ui::MakeRect(scene, "Pad", hud, {{0, 0}, {0, 0}, {2560, 1080}, {0, 0}});
    pad.GetComponent<RectTransform>()->followsUiScale = false;  // sized by the pad layout
    PadView& view = hud.AddComponent<PadView>();
    view.pad = pad;
    // The rectangles come from PadRegionsFor and RegionOf with a default layout, so no button
    // position is written down here. A change to the layout moves the drawn pad with it.
    const PadRegions standard = PadRegionsFor(PadLayout{});
    for (const PadButton& b : buttons) {
        const PadRegion r = PadView::RegionOf(standard, b.region);
        Panel& p = ui::MakePanel(scene, b.name, pad,
                                 UiPlace::BottomLeftRect(r.x0, r.y0, r.x1, r.y1), b.color);
        // As wide as its panel and centred in it, so the text stays in the middle whatever the
        // region's size.
        Text& t =
            ui::MakeText(scene, std::string(b.name) + "Label", p.gameObject(),
                         {{0.5f, 0.5f}, {0, 0}, {r.x1 - r.x0, 60}, {0.5f, 0.5f}}, b.label, 34);
        t.alignment = TextAlignment::MiddleCenter;
        t.color = Vec4(1, 1, 1, 0.35f);
        // Indexed by region and not by position in the table above, so the table's rows can be
        // reordered freely. A new region needs a slot in this list.
        PadView::Drawn& d = view.regions[static_cast<std::size_t>(b.region)];
        d.rect = *p.gameObject().GetComponent<RectTransform>();
        d.panel = p;
        d.labelRect = *t.gameObject().GetComponent<RectTransform>();
        d.label = t;
        d.colour = b.color;
        // Copied from the text, so it has to come after the label's colour is set: it records 0.35
        // here.
        d.labelAlpha = t.color.a;
    }
}

void BuildHud(Scene& scene, GameObject& cameraObj, Camera& camera, SpaceshipController& ship) {
    GameObject& hud = ui::MakeCanvas(scene, "HUD", &cameraObj, &camera, true);
    Canvas& hudCanvas = *hud.GetComponent<Canvas>();
    hudCanvas.padFlight = true;  // a controller flies here until a menu opens

    ship.healthBarFill =
        ui::MakeBar(scene, "HealthBar", hud, {{0, 1}, {40, -40}, {640, 38}, {0, 1}},
                    Vec4(0.9f, 0.2f, 0.25f, 1.0f));
    ship.healthBarText =
        ui::MakeText(scene, "HealthText", hud, {{0, 1}, {700, -40}, {240, 38}, {0, 1}}, "", 32);
    ship.energyBarFill =
        ui::MakeBar(scene, "EnergyBar", hud, {{0, 1}, {40, -92}, {640, 30}, {0, 1}},
                    Vec4(0.25f, 0.7f, 1.0f, 1.0f));
    ship.energyBarText =
        ui::MakeText(scene, "EnergyText", hud, {{0, 1}, {700, -88}, {240, 34}, {0, 1}}, "", 28);
    // The bars say what they are, so that neither is told only by its colour.
    for (auto [name, bar] : {std::pair{"HealthLabel", &ship.healthBarFill},
                             std::pair{"EnergyLabel", &ship.energyBarFill}}) {
        GameObject& back = (*bar)->transform().parent()->gameObject();
        Text& label = ui::MakeText(scene, name, back, {{0, 0.5f}, {14, 0}, {200, 36}, {0, 0.5f}},
                                   bar == &ship.healthBarFill ? "HP" : "EN", 26);
        label.alignment = TextAlignment::MiddleLeft;
        label.color = Vec4(1.0f, 1.0f, 1.0f, 0.9f);
    }
    ship.speedText = ui::MakeText(scene, "SpeedText", hud, {{0, 1}, {40, -136}, {640, 40}, {0, 1}},
                                  "Speed: 0 KM/h", 30);
    Text& coins =
        ui::MakeText(scene, "CoinText", hud, {{1, 1}, {-40, -40}, {420, 50}, {1, 1}}, "0.0", 40);
    coins.color = Vec4(1.0f, 0.84f, 0.0f, 1.0f);
    coins.alignment = TextAlignment::UpperCenter;
    ship.CoinText = coins;
    ship.RelodingTimeCool =
        ui::MakeText(scene, "ReloadText", hud, {{1, 1}, {-40, -100}, {620, 40}, {1, 1}}, "", 30);
    ship.RelodingTimeCoolS = ui::MakeText(scene, "SkillReloadText", hud,
                                          {{1, 1}, {-40, -146}, {620, 40}, {1, 1}}, "", 30);
    // The log shows its last lines only, the older ones fading, in a block of its own.
    constexpr int kLogLines = 8;
    constexpr float kLogFont = 30.0f;
    Text& log = ui::MakeText(scene, "Log", hud,
                             {{0, 1}, {40, -200}, {980, kLogFont * 1.12f * kLogLines + 8}, {0, 1}},
                             "", kLogFont);
    log.color = Vec4(0.85f, 0.95f, 1.0f, 0.95f);
    log.maxLines = kLogLines;
    ship.logs = log;
    log.keepClear = true;
    Text& crosshair = ui::MakeText(scene, "Crosshair", hud,
                                   {{0.5f, 0.5f}, {0, 0}, {80, 80}, {0.5f, 0.5f}}, "+", 56);
    crosshair.alignment = TextAlignment::MiddleCenter;
    crosshair.color = Vec4(0.6f, 1.0f, 0.7f, 0.8f);
    BuildPad(scene, hud);

    // Game-over panel, shown by the death sequences.
    Panel& over =
        ui::MakePanel(scene, "GameOver", hud, {{0.5f, 0.5f}, {0, 0}, {1100, 360}, {0.5f, 0.5f}},
                      Vec4(0.15f, 0.0f, 0.0f, 0.8f));
    Text& overText = ui::MakeText(scene, "GameOverText", over.gameObject(),
                                  {{0.5f, 0.5f}, {0, 0}, {1000, 200}, {0.5f, 0.5f}},
                                  "<color=red>GAME OVER</color>", 110);
    overText.alignment = TextAlignment::MiddleCenter;
    ship.gameOver = over.gameObject();

    // Settings menu, with the battle's own look-sensitivity row and its way out.
    Handle<SpaceshipController> self(ship);
    SettingsMenuOptions options;
    options.backLabel = "Back to battle";
    options.extraRows = 1;
    options.actions.push_back({"Leave", "Leave battle", [self] {
                                   if (auto* s = self.Get()) s->backToLobby();
                               }});
    // A guest's way to an account: out of the battle to the login screen's registration,
    // which keeps what the guest has earned so far.
    if (IsGuestName(scene.runtime().profile().GetString(ProfileKeys::kPlayerName))) {
        options.pageActions.push_back({"MenuCreateAccount", "New account", [self] {
                                           if (auto* s = self.Get()) {
                                               s->runtime().profile().SetInt(
                                                   ProfileKeys::kOpenRegistration, 1);
                                               s->backToLobby();
                                           }
                                       }});
    }
    SettingsMenu& menu = BuildSettingsMenu(scene, hud, options, &ship.gameObject());
    GameObject& panel = *menu.mainPage;
    Slider& look = ui::MakeSlider(scene, "LookSensitivity", panel,
                                  {{0.5f, 1}, {0, SettingsMenuExtraRowY(0)}, {900, 130}, {0.5f, 1}},
                                  "Look sensitivity", 0.0f, 30.0f, ship.lookSensitivity);
    look.onValueChanged.AddListener([self](float) {
        if (auto* s = self.Get()) s->UpdateLookSensitivity();
    });
    ship.LookSensitivitySlider = look;
    ship.settingsMenu = menu;
    ship.ESC = menu.ESC;
    ship.volumSlider = menu.volumSlider;
    ship.MusicVolumeSlider = menu.MusicVolumeSlider;
    ship.MusicDropdown = menu.MusicDropdown;
    ship.BGmusic = menu.BGmusic;
}

// What a ship may claim, checked by the relay against its own records: its pilot is the name
// its peer joined with, and its replicated stats are what the catalog gives its template's
// variant with some whole upgrade levels from 0 to kMaxUpgradeLevel. The fallback template
// comes from a profile that names no variant, whose level the start-up still uses: its stats
// may be those of any whole level from 0 to the catalog's highest. Spawned, a ship holds its
// construction values until its pilot's start-up (no name, laserDamage 0, health 0); after
// that its name and laserDamage never change, and its health rises only by self-repair.
struct ShipClaims {
    ShipVariant variant;  // level -1 for the fallback template
    net::FieldRef pilot, tag, damage, health, size;

    ShipClaims(net::SpawnRuleBook& book, ShipVariant v)
        : variant(v),
          pilot(book.Field(&SpaceshipController::NetworkPlayerName)),
          tag(book.Field(&PlayerName::NetworkPlayerName)),
          damage(book.Field(&SpaceshipController::laserDamage)),
          health(book.Field(&SpaceshipController::health)),
          size(book.Field(&SpaceshipController::LASERSIZE)) {}

    /// Health a ship may regain beyond what self-repair gives in the time the relay saw pass:
    /// a sample that waited in the network while the next came straight through.
    static constexpr float kRepairSlackSeconds = 2.0f;

    bool IsWholeLevel(float value) const {
        return std::isfinite(value) && value >= 0.0f && value <= kMaxUpgradeLevel &&
               value == std::floor(value);
    }

    bool fallback() const { return variant.level < 0.0f; }

    /// Whether `d` is the catalog's laserDamage for this variant at some damage level.
    bool DamageFromCatalog(float d) const {
        if (fallback())
            return std::isfinite(d) && d >= 0.0f && d == std::floor(d) &&
                   d <= ShipLaserDamage(kShipLevels.back(), 2.0f, kMaxUpgradeLevel);
        const float level = std::round(d - ShipLaserDamage(variant.level, variant.type, 0.0f));
        return IsWholeLevel(level) && ShipLaserDamage(variant.level, variant.type, level) == d;
    }

    float MaxHealthBound() const {
        return fallback() ? ShipMaxHealth(kShipLevels.back(), 0.0f, kMaxUpgradeLevel)
                          : ShipMaxHealth(variant.level, variant.type, kMaxUpgradeLevel);
    }

    net::ClaimResult operator()(const net::SpawnClaim& c) const {
        for (net::FieldRef name : {pilot, tag}) {
            const std::optional<std::string> text = c.Text(c.spawn, name);
            if (!text) return net::ClaimResult::Cut("its pilot name is unreadable");
            if (!text->empty() && *text != c.SenderName())
                return net::ClaimResult::Cut("its pilot name is not the name its peer joined with");
        }
        const std::optional<float> d = c.Float(c.spawn, damage);
        const std::optional<float> h = c.Float(c.spawn, health);
        const std::optional<float> s = c.Float(c.spawn, size);
        if (!d || !h || !s) return net::ClaimResult::Cut("its stats are unreadable");
        if (*d != 0.0f && !DamageFromCatalog(*d))
            return net::ClaimResult::Cut("its laserDamage is not one its ship type and level give");
        const float maxHealth = MaxHealthBound();
        if (!std::isfinite(*h) || *h < 0.0f || *h > maxHealth)
            return net::ClaimResult::Cut("its health is beyond what its ship type and level give");
        if (*s != 0.0f) return net::ClaimResult::Cut("its LASERSIZE is not its template's");
        return {};
    }

    net::ClaimResult Update(const net::SpawnClaim& c, const net::SpawnMessage& before) const {
        if (net::ClaimResult r = (*this)(c); !r.allowed()) return r;
        for (net::FieldRef name : {pilot, tag}) {
            const std::optional<std::string> was = c.Text(before, name);
            if (was && !was->empty() && c.Text(c.spawn, name) != was)
                return net::ClaimResult::Cut("its pilot name changed in battle");
        }
        const float wasDamage = c.Float(before, damage).value_or(0.0f);
        if (wasDamage != 0.0f && c.Float(c.spawn, damage) != wasDamage)
            return net::ClaimResult::Cut("its laserDamage changed in battle");
        const float wasHealth = c.Float(before, health).value_or(0.0f);
        const float nowHealth = c.Float(c.spawn, health).value_or(0.0f);
        // Start-up names the ship and fills its hull once (in one state); after it, health
        // comes back only by self-repair.
        const bool started = wasDamage != 0.0f || wasHealth != 0.0f ||
                             !c.Text(before, pilot).value_or(std::string()).empty();
        if (started && nowHealth > wasHealth) {
            const double seconds = c.SecondsSinceChange(before, health) + kRepairSlackSeconds;
            if (nowHealth - wasHealth > static_cast<float>(seconds) * ShipTuning::kRepairPerSecond)
                return net::ClaimResult::Cut("its health rose faster than self-repair allows");
        }
        return {};
    }
};

}  // namespace

GameObject& BuildShip(Scene& scene, ShipVariant variant, const char* templateName) {
    const ShipLook look = ShipLook::For(variant);
    const float size = look.scale;
    GameObject& root = scene.CreateObject(templateName);
    root.SetTag("Player");
    root.AddComponent<NetworkObject>();
    root.AddComponent<NetworkTransform>();
    Rigidbody& body = root.AddComponent<Rigidbody>();
    body.SetMass(1.0f + size);
    body.SetDamping(0.05f, 0.99f);  // a little drag caps the speed; collisions do not spin it
    root.AddComponent<SphereCollider>().radius = 2.2f * size;
    MeshRenderer& mesh = root.AddComponent<MeshRenderer>(look.mesh, look.hullColor, Material::Lit);
    mesh.scale = Vec3(size);
    SpaceshipController& ship = root.AddComponent<SpaceshipController>();
    PlayerName& tag = root.AddComponent<PlayerName>();
    // After the ship: it starts once the ship has named itself after its pilot.
    root.AddComponent<EventSystemManager>();
    ship.rb = body;

    const std::string level = std::to_string(static_cast<int>(variant.level));
    ship.laserTemplate1 = std::string(Templates::kLaserBolt[0]);
    ship.laserTemplate20 = std::string(Templates::kLaserBolt[1]);
    ship.laserTemplate40 = std::string(Templates::kLaserBolt[2]);
    ship.laserTemplate60 = std::string(Templates::kLaserBolt[3]);
    ship.laserTemplate80 = std::string(Templates::kLaserBolt[4]);
    ship.laserTemplate100 = std::string(Templates::kLaserBolt[5]);
    ship.ExploTemplate = std::string(Templates::kBigExplosion);
    ship.ExplTemplate = std::string(Templates::kHitExplosion);
    ship.coinTemplate = std::string(Templates::kCoin);

    // Boost trail, under the name the ship looks up at start-up.
    GameObject& trails = scene.CreateObject("HiSpeedTrails", &root);
    trails.transform().SetLocalPosition({0, 0, -2.4f * size});
    ParticleEffect& trail = trails.AddComponent<ParticleEffect>();
    trail.loop = true;
    trail.startColor = Vec4(0.4f, 0.8f, 1.0f, 1.0f);
    trail.startSize = 0.5f * size;
    trail.emissionRate = 80;
    trail.startSpeed = 8;
    ship.particleSystem = trail;
    ship.Expl = AddEffect(scene, root, "HitEffect", {0, 0, 0}, Vec4(1.0f, 0.6f, 0.2f, 1.0f),
                          0.8f * size, false, 0.4f);
    ship.Explotion = AddEffect(scene, root, "DeathEffect", {0, 0, 0}, Vec4(1.0f, 0.35f, 0.1f, 1.0f),
                               2.0f * size, true, 4.0f);

    // Muzzle, and the missile launch points on two rings around it: clear of the hull, and far
    // enough apart that the missiles of one salvo do not touch each other at launch.
    GameObject& muzzle = scene.CreateObject("Muzzle", &root);
    const float muzzleAhead = 4.0f * size;
    muzzle.transform().SetLocalPosition({0, 0, muzzleAhead});
    ship.laserSpawnPoint = muzzle.transform();
    for (int i = 0; i < 19; ++i) {
        GameObject& point = scene.CreateObject("LaunchPoint" + std::to_string(i + 1), &root);
        const bool inner = i < 6;
        const float count = inner ? 6.0f : 13.0f;
        const float slot = static_cast<float>(inner ? i : i - 6);
        const float radius = inner ? 1.6f : 3.2f;
        const float angle = 6.2831853f * slot / count;
        point.transform().SetLocalPosition(
            {radius * std::cos(angle), radius * std::sin(angle), muzzleAhead});
        ship.laserSpawnPoints[static_cast<std::size_t>(i)] = point.transform();
    }
    ship.missileTemplate = std::string(Templates::kMissile);
    ship.YamatoMissileTemplate = std::string(Templates::kHeavyMissile);
    ship.SerBigLaser = std::string(Templates::kBeam);

    // Radar: centred on the ship, marking the nearest target for the pilot.
    RadarUI& radar = root.AddComponent<RadarUI>();
    radar.player = root.GetComponent<NetworkObject>();
    radar.uiTemplate = std::string(Templates::kRadarMarker);
    radar.defaultRadarSprite = std::string(Sprites::kRadarDefault);
    radar.aimRadarSprite = std::string(Sprites::kRadarAim);

    // Pilot camera, with the HUD under it so that only the pilot's peer draws it.
    GameObject& cameraObj = scene.CreateObject("PilotCamera", &root);
    cameraObj.SetTag("MainCamera");
    cameraObj.transform().SetLocalPosition({0, 2.6f * size, -9.0f * size});
    cameraObj.transform().SetLocalRotation(Euler(8.0f, 0.0f, 0.0f));
    Camera& camera = cameraObj.AddComponent<Camera>();
    camera.fieldOfView = 65;
    ship.playerCamera = cameraObj;
    BuildHud(scene, cameraObj, camera, ship);

    // Name tag above the hull.
    GameObject& nameTag = scene.CreateObject("NameTag", &root);
    nameTag.transform().SetLocalPosition({0, 3.2f * size, 0});
    TextLabel3D& label = nameTag.AddComponent<TextLabel3D>();
    label.text = "Pilot";
    label.color = Vec4(0.7f, 0.95f, 1.0f, 1.0f);
    label.characterSize = 0.015f * size;
    // Another pilot stays recognisable at any distance in sight, and never fills the screen.
    label.minScreenFraction = 0.022f;
    label.maxScreenFraction = 0.04f;
    tag.playerNickNameTM = label;
    // Off screen, an arrow at the screen's edge shows where this ship is (not on its own
    // pilot's screen: the ship turns that off there).
    ScreenMarker& where = root.AddComponent<ScreenMarker>();
    where.color = Vec4(0.45f, 0.9f, 1.0f, 0.95f);
    // A short mark around the centre on the side a hit came from, on the pilot's screen.
    GameObject& hitMark = scene.CreateObject("HitMark", &root);
    ScreenMarker& hit = hitMark.AddComponent<ScreenMarker>();
    hit.style = ScreenMarkerStyle::HitDirection;
    hit.color = Vec4(1.0f, 0.25f, 0.2f, 0.9f);
    hit.strength = 0.0f;
    hit.useWorldPosition = true;
    ship.hitMark = hit;
    nameTag.AddComponent<LookAtCamera>();

    // Sounds.
    GameObject& sounds = scene.CreateObject("Sounds", &root);
    ship.Fire = AddSound(scene, sounds, Sounds::kLaser, 0.6f);
    ship.CoinCollected = AddSound(scene, sounds, Sounds::kCoin);
    ship.DamagedRecived = AddSound(scene, sounds, Sounds::kHit);
    ship.WeHitTheTarget = AddSound(scene, sounds, Sounds::kHit, 0.7f);
    ship.TargetDestroy = AddSound(scene, sounds, Sounds::kExplosion, 0.8f);
    ship.OurSpacshipDetroyed = AddSound(scene, sounds, Sounds::kExplosion);
    ship.LetsGo = AddSound(scene, sounds, Sounds::kBattleStartVoice);
    ship.SpeedSound = AddSound(scene, sounds, Sounds::kBoost, 0.5f, true);
    ship.alarmSound = AddSound(scene, sounds, Sounds::kAlarm, 0.5f, true);
    ship.LowEneregy = AddSound(scene, sounds, Sounds::kLowEnergy);
    ship.LowHP = AddSound(scene, sounds, Sounds::kLowHealth);
    return root;
}

void RegisterShipTemplates(Runtime& runtime) {
    TemplateRegistry& templates = runtime.templates();
    // One ship per player, with the player as its pilot.
    net::SpawnRuleBook& rules = net::SpawnRulesOf(runtime);
    auto declareShip = [&rules](const std::string& name, ShipVariant variant) {
        net::SpawnRule& rule = rules.Declare(name);
        rule.kind = std::string(Templates::kShipKind);
        rule.source = net::SpawnSource::OwnInput;
        rule.maxLive = 1;
        rule.perSecond = 1;
        rule.burst = 2;
        rule.viewpoint = true;
        rule.family = net::ClaimFamily::Ship;
        const ShipClaims claims(rules, variant);
        rule.claims = claims;
        rule.updates = [claims](const net::SpawnClaim& after, const net::SpawnMessage& before) {
            return claims.Update(after, before);
        };
    };
    for (int type = 0; type < kShipTypeCount; ++type) {
        for (float level : kShipLevels) {
            const ShipVariant variant{static_cast<float>(type), level};
            const std::string name = ShipTemplateName(variant);
            templates.Register(name, [variant, name](Scene& s) -> GameObject& {
                return BuildShip(s, variant, name.c_str());
            });
            declareShip(name, variant);
        }
    }
    templates.Register(std::string(Templates::kPlayerShip), [](Scene& s) -> GameObject& {
        return BuildShip(s, ShipVariant{0, 1}, Templates::kPlayerShip.data());
    });
    declareShip(std::string(Templates::kPlayerShip), ShipVariant{0.0f, -1.0f});
}

}  // namespace orv
