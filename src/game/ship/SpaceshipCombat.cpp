// The ship's side of combat: laser fire, taking hits, the log and its sounds, death, coins
// and the periodic progress save.
#include <limits>

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/ScreenMarker.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/BackendRoutines.hpp"
#include "game/ship/BattleSummary.hpp"
#include "game/ship/ShipTuning.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "game/weapons/Laser.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

// Without a session this is false, so the server-only steps below are skipped.
bool SpaceshipController::IsServer() const {
    const Session* s = session();
    return s && s->IsServer();
}

// Levels match exactly; any value not listed gets the level 1 bolt.
const TemplateRef& SpaceshipController::LaserTemplateForLevel(float L) const {
    if (L == 20.0f) return laserTemplate20;
    if (L == 40.0f) return laserTemplate40;
    if (L == 60.0f) return laserTemplate60;
    if (L == 80.0f) return laserTemplate80;
    if (L == 100.0f) return laserTemplate100;
    return laserTemplate1;
}

GameObject* SpaceshipController::SpawnWithShipAuthority(const TemplateRef& tmpl, Vec3 position,
                                                        Quat rotation) {
    // Null is a normal result: there may be no session, no template name, no network object on
    // this ship, or a refused spawn. Callers that use the object must test for it.
    Session* s = session();
    if (!s || tmpl.empty() || !Object()) return nullptr;
    NetworkObject* spawned = s->Spawn(tmpl.name, position, rotation, Object()->InputAuthority());
    return spawned ? &spawned->gameObject() : nullptr;
}

// --- Laser fire ----------------------------------------------------------------------------

void SpaceshipController::FireLaser() {
    // Only an exact 0 lets the ship fire, so whatever runs the cooldown down has to land on 0 and
    // not pass it.
    if (cooldown != 0.0f) return;
    Play(Fire);
    energy -= ShipTuning::kLaserShotEnergy;
    const TemplateRef& tmpl = LaserTemplateForLevel(ProfileLevel());
    Transform* muzzle = laserSpawnPoint.Get();
    const Vec3 position = muzzle ? muzzle->position() : transform().position();
    const Quat rotation = muzzle ? muzzle->rotation() : transform().rotation();
    // Only the pilot's peer may spawn with the pilot's authority; elsewhere this yields none
    // and the replicated bolt from the pilot's peer is the one every peer sees.
    GameObject* bolt = SpawnWithShipAuthority(tmpl, position, rotation);
    if (!bolt) return;
    if (Laser* laser = bolt->GetComponent<Laser>())
        laser->SetDamage(laserDamage, NetworkPlayerName.get().str());
    if (Rigidbody* body = bolt->GetComponent<Rigidbody>()) {
        const Vec3 forward = muzzle ? muzzle->forward() : transform().forward();
        body->SetVelocity(forward * laserSpeed);
    }
    // Reached only when a bolt was spawned; a peer that got none keeps its cooldown at 0.
    cooldown = reloadTime;
}

// --- Damage and the log --------------------------------------------------------------------

bool SpaceshipController::TakeDamage(float damageAmount, std::string_view shooterName) {
    Log& log = runtime().log();
    log.Console("TakeDamage called: " + FormatGeneral(damageAmount) + " from " +
                std::string(shooterName));
    PlayEffect(Expl);
    Play(DamagedRecived);
    // Kept for LeaveBattle, which names the latest shooter as the destroyer.
    lastShooter_ = std::string(shooterName);
    if (HasInputAuthority()) MarkHitFrom(shooterName);
    AppendLog(" \r\n <color=red>Damage Taken from " + std::string(shooterName) + " Dealt " +
              FormatF1(damageAmount) + "</color>");
    if (IsServer()) {
        StartRoutine(SpawnParticlesRandomly());
        RPC_MiniExolption();
    }
    // The maximum is known only on the pilot's copy, which computed it at start-up. Elsewhere
    // the ship's health before the hit bounds it, so a hit there is not read as a kill.
    const float upper = HasInputAuthority() ? MaxHealth : std::max(MaxHealth, health.get());
    // With MaxHealth 0 on another peer and 300 health, a hit of 50 gives an upper bound of 300 and
    // leaves 250; a bound of 0 would have clamped the ship to 0 and started its death.
    health = Clamp(health - damageAmount, 0.0f, upper);
    log.Console("New health after damage: " + FormatGeneral(health.get()));
    UpdateHealthBar();
    if (health <= 0.0f) {
        if (IsServer()) {
            for (int i = 0; i < 6; ++i) RPC_Coin();
        }
        PlayEffect(Explotion);
        AppendLog(" \r\n " + NetworkPlayerName.get().str() + " has been destroyed by " +
                  std::string(shooterName));
        // A hit on a ship already at 0 starts a further sequence; leaving_ in LeaveBattle keeps
        // the later ones from leaving again.
        StartRoutine(DayingSlowly(0.0f, "Explode"));
    }
    return health <= 0.0f;
}

void SpaceshipController::AddLog(std::string_view line) {
    // The sounds depend on the wording of the line, and case matters: "has been destroyed by"
    // matches only the second test. Rewording a line that shots send here can silence its sound.
    // TakeDamage writes through AppendLog directly and so bypasses these tests.
    AppendLog(std::string(line));
    if (line.find("Destroy") != std::string_view::npos) Play(TargetDestroy);
    if (line.find("destroyed") != std::string_view::npos) Play(TargetDestroy);
    if (line.find("Take") != std::string_view::npos) Play(WeHitTheTarget);
    if (line.find("took") != std::string_view::npos) Play(WeHitTheTarget);
}

void SpaceshipController::AddCoins(int /*amount*/) {
    // Only the pilot's copy holds the pilot's balance; a pickup reported on another peer
    // leaves that peer's own coins alone.
    if (!HasInputAuthority()) return;
    Play(CoinCollected);
    // The amount passed in is ignored; each pickup is worth a random 10 to 30 coins.
    const float reward = runtime().random().Range(10.0f, 30.0f);
    AppendLog(" \r\n <color=#FFD700>We Got " + FormatF1(reward) + " Coins </color>");
    Coins += reward;
    // The new balance goes into the profile at once, not at the next periodic save.
    runtime().profile().SetFloat(ProfileKeys::kMoney, Coins);
}

// --- Effects spawned through the session ---------------------------------------------------

void SpaceshipController::Coin() {
    Random& random = runtime().random();
    // Separate statements fix the order of the draws, which the arguments of one call would not.
    // The coin lands up to 5 units from the muzzle along each axis.
    const float a = random.Range(-5.0f, 5.0f);
    const float b = random.Range(-5.0f, 5.0f);
    const float c = random.Range(-5.0f, 5.0f);
    Transform* muzzle = laserSpawnPoint.Get();
    const Vec3 base = muzzle ? muzzle->position() : transform().position();
    const Quat rotation = muzzle ? muzzle->rotation() : transform().rotation();
    SpawnWithShipAuthority(coinTemplate, base + Vec3(a, b, c), rotation);
}

void SpaceshipController::MiniExplosion() {
    Transform* muzzle = laserSpawnPoint.Get();
    // This uses ExplTemplate, while Explosion below uses ExploTemplate; the names differ by one
    // letter.
    SpawnWithShipAuthority(ExplTemplate, muzzle ? muzzle->position() : transform().position(),
                           muzzle ? muzzle->rotation() : transform().rotation());
}

void SpaceshipController::Explosion() {
    Transform* muzzle = laserSpawnPoint.Get();
    SpawnWithShipAuthority(ExploTemplate, muzzle ? muzzle->position() : transform().position(),
                           muzzle ? muzzle->rotation() : transform().rotation());
}

void SpaceshipController::SpawnExplosion(Vec3 spawnPosition) {
    SpawnWithShipAuthority(ExplTemplate, spawnPosition, QuatIdentity());
}

Routine SpaceshipController::SpawnParticlesRandomly() {
    struct Band {
        float level;
        float x, y, z;
    };
    // Half-widths of the box around the muzzle in which a blast may appear. Level 80 is listed
    // twice and gets two blasts, so the loop must not stop at its first match; level 1 has no row
    // and gets none.
    static constexpr Band kBands[] = {
        {100, 100, 5, 300}, {80, 100, 5, 100}, {80, 50, 5, 50},
        {60, 40, 5, 40},    {40, 20, 5, 40},   {20, 20, 5, 20},
    };
    const float L = ProfileLevel();
    Random& random = runtime().random();
    for (const Band& band : kBands) {
        if (band.level != L) continue;
        const float x = random.Range(-band.x, band.x);
        const float y = random.Range(-band.y, band.y);
        const float z = random.Range(-band.z, band.z);
        Transform* muzzle = laserSpawnPoint.Get();
        const Vec3 base = muzzle ? muzzle->position() : transform().position();
        RPC_SpawnExplosion(base + Vec3(x, y, z));
    }
    // Nothing follows the wait, but a co_await is what makes this function a coroutine, as its
    // Routine result needs.
    co_await Wait(random.Range(0.1f, 0.2f));
}

void SpaceshipController::MarkHitFrom(std::string_view shooterName) {
    ScreenMarker* mark = hitMark.Get();
    if (!mark) return;
    // A pilot's shot names its ship; a monster's bolt names only its kind, so the nearest
    // monster stands for it: it is the one in range.
    const Vec3 here = transform().position();
    const GameObject* source = nullptr;
    // Ships are searched first, and this ship is left out so that it cannot mark itself.
    for (SpaceshipController* ship : scene().FindObjectsOfType<SpaceshipController>())
        if (ship != this && ship->NetworkPlayerName.get().str() == shooterName)
            source = &ship->gameObject();
    if (!source) {
        float best = std::numeric_limits<float>::max();
        for (GameObject* monster : scene().FindGameObjectsWithTag("Monster")) {
            const float d = Distance(here, monster->transform().position());
            if (d < best) best = d, source = monster;
        }
    }
    // With no source found, the previous mark stays as it was and goes on fading.
    if (!source) return;
    // The position is taken once, so the mark stays where the source was at the hit. Full strength
    // restarts the fade.
    mark->worldPosition = source->transform().position();
    mark->strength = 1.0f;
}

void SpaceshipController::FadeHitMark(float dt) {
    // The fade is linear: a step of 0.06 s takes off 0.05, so a full mark is gone after about 20
    // such steps.
    if (ScreenMarker* mark = hitMark.Get(); mark && mark->strength > 0.0f)
        mark->strength = std::max(mark->strength - dt / ShipTuning::kHitMarkSeconds, 0.0f);
}

// --- Death and leaving ---------------------------------------------------------------------

Routine SpaceshipController::DayingSlowly(float /*delay*/, std::string way) {
    // The way is held by value because the routine reads it again after its waits, when a caller's
    // string could be gone. A destroyed ship leaves after 4 seconds, with a second blast at 3; any
    // other ending takes 1 second. The delay argument is ignored.
    if (way == "Explode") {
        Play(OurSpacshipDetroyed);
        SetActive(gameOver, true);
        if (IsServer()) RPC_Exolption();
        co_await Wait(1.0);
        co_await Wait(1.0);
        co_await Wait(1.0);
        if (IsServer()) RPC_Exolption();
        co_await Wait(1.0);
        StopEffect(Explotion);
    } else {
        co_await Wait(1.0);
    }
    // Every peer may play the sequence, but only the pilot's own copy ends the session and changes
    // scene.
    if (HasInputAuthority()) LeaveBattle(way);
}

void SpaceshipController::backToLobby() {
    // Leaves at once, with no death sequence or wait.
    LeaveBattle("Left");
}

void SpaceshipController::LeaveBattle(std::string_view way) {
    Runtime& rt = runtime();
    if (leaving_) return;  // several death sequences may end; the first one leaves
    leaving_ = true;
    const std::string name = rt.profile().GetString(ProfileKeys::kPlayerName, "");
    const bool guest = name.find("Guest") != std::string::npos;
    BattleRecord record;
    record.pilot = NetworkPlayerName.get().str();
    record.way = std::string(way);
    // The shooter is passed on only for a destroyed ship, so a pilot who was hit earlier and then
    // left has no destroyer in the record.
    record.destroyedBy = way == "Explode" ? lastShooter_ : std::string();
    // Counts this battle's gain alone: 150 coins now and 120 at the start give 30. A balance below
    // the start counts as 0.
    record.coinsEarned = std::max(Coins - coinsAtStart_, 0.0f);
    record.secondsFlown = rt.time().time - battleStartTime_;
    record.guest = guest;
    // Must come before LoadScene, since the board looks for a pending record when the next scene
    // has loaded. The first use of Of also registers its listener.
    BattleSummaryBoard::Of(rt).Post(std::move(record));
    if (Session* s = rt.Service<Session>()) s->Shutdown();
    // After Shutdown only locals are used, so this line does not rely on the ship still existing.
    rt.LoadScene(guest ? 0 : 1);
}

// --- Progress save -------------------------------------------------------------------------

void SpaceshipController::SaveData() {
    // The orv:: prefix is needed: inside the class, plain SaveData would find this method and not
    // the free routine.
    StartRoutine(orv::SaveData(*this, CheckVersionURL, SaveOwner::Ship));
}

}  // namespace orv
