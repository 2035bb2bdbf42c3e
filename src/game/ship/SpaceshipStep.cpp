// The pilot's fixed step, as phases in the order they run: the settings menu, health and
// self-repair, energy warnings, the log, the save timer, energy death and drain, the on-screen
// pad, reloads, weapons, keyboard thrust, look and the speed read-out. Every energy cost of
// the step is taken here with the step's own length.
#include <cmath>

#include "core/FixedString.hpp"
#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/ship/PadRegions.hpp"
#include "game/ship/ShipCatalog.hpp"
#include "game/ship/ShipTuning.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

using namespace ShipTuning;

namespace {

/// Counts `timer` down by `dt`, stopping at 0; a negative timer is left as it is.
void CountDown(float& timer, float dt) {
    if (timer > 0.0f) {
        timer -= dt;
        if (timer < 0.0f) timer = 0.0f;
    }
}

std::string ReloadText(float remaining, float full) {
    if (remaining == 0.0f) return "<color=green>Reloading : " + FormatF1(full) + " s</color>";
    return "<color=red>Reloading : " + FormatF1(remaining) + " s</color>";
}

}  // namespace

void SpaceshipController::FixedUpdate(float dt) {
    if (!HasInputAuthority()) return;  // only the pilot's copy flies

    FreeCursorInMenu();
    HookMusicSliderOnFirstStep();
    WatchHealth(dt);
    WarnOnLowEnergy();
    TrimLog();
    CountSaveTimer(dt);
    SetText(CoinText, FormatF1(Coins));
    CheckEnergyDeath();
    DrainEnergy(dt);
    ReadPad(dt);
    CountReloads(dt);
    DispatchWeapons();
    OpenMenuOnEscape();
    ThrustFromKeys(dt);
    HandleMouseLook();
    UpdateSpeedDisplay();
}

// --- Phases, in the order the step runs them ------------------------------------------------

void SpaceshipController::FreeCursorInMenu() {
    // The settings menu frees the cursor; the battle goes on behind it.
    if (!ESC || !ESC->activeSelf()) return;
    Input& input = runtime().input();
    input.lockState = CursorLockMode::None;
    input.cursorVisible = true;
}

bool SpaceshipController::WantsCursorCaptured() {
    // Looking with the mouse needs relative motion with no window edge to stop it; every menu,
    // the chat field and the end of the battle need the pointer instead.
    Runtime& rt = runtime();
    if (rt.settings().GetBool("TouchLook", Runtime::PlatformName() == "Android")) return false;
    if (rt.input().textEntry() || rt.input().capturing()) return false;
    if (ESC && ESC->activeInHierarchy()) return false;
    if (gameOver && gameOver->activeInHierarchy()) return false;
    if (health <= 0.0f) return false;
    for (const Panel* panel : scene().FindObjectsOfType<Panel>())
        if (panel->modal) return false;  // a menu page, a dialog
    return true;
}

void SpaceshipController::ApplyCursorMode() {
    Input& input = runtime().input();
    const bool capture = WantsCursorCaptured();
    cursorRequested_ = true;
    input.lockState = capture ? CursorLockMode::Locked : CursorLockMode::None;
    input.cursorVisible = !capture;
}

void SpaceshipController::Update(float dt) {
    if (!HasInputAuthority()) return;
    ApplyCursorMode();
    FadeHitMark(dt);
}

void SpaceshipController::OnDestroy() {
    // The next screen gets a free pointer.
    if (!cursorRequested_) return;
    Input& input = runtime().input();
    input.lockState = CursorLockMode::None;
    input.cursorVisible = true;
}

void SpaceshipController::HookMusicSliderOnFirstStep() {
    if (firstStepDone_) return;
    firstStepDone_ = true;
    if (!MusicVolumeSlider) return;
    Handle<SpaceshipController> self(this);
    MusicVolumeSlider->onValueChanged.AddListener([self](float v) {
        if (auto* s = self.Get(); s && s->BGmusic) s->BGmusic->SetVolume(v);
    });
}

void SpaceshipController::WatchHealth(float dt) {
    CheckHealth();
    UpdateHealthBar();
    // Self-repair below the level's threshold, paid for with energy.
    if (health / MaxHealth < SelfRepairThreshold(ProfileLevel())) {
        if (!HPLow) {
            Handle<SpaceshipController> self(this);
            Invoke("PlayLowHPSound", kLowHealthSoundDelay, [self] {
                if (auto* s = self.Get()) s->PlayLowHPSound();
            });
        }
        HPLow = true;
        energy -= dt * kRepairPerSecond;
        health = std::min(health + dt * kRepairPerSecond, MaxHealth);
    } else {
        HPLow = false;
    }
}

void SpaceshipController::WarnOnLowEnergy() {
    if (energy < kLowEnergy) {
        if (!EnergyLow) Play(LowEneregy);
        EnergyLow = true;
    } else {
        EnergyLow = false;
    }
}

void SpaceshipController::TrimLog() {
    if (logs && Utf8Length(logs->text) > kMaxLogCharacters) logs->text.clear();
}

void SpaceshipController::CountSaveTimer(float dt) {
    timer += dt;
    if (timer >= saveInterval) {
        SaveData();
        timer = 0;
    }
}

void SpaceshipController::CheckEnergyDeath() {
    // Boost, fire and repair spend after the drain's clamp, so energy can be below 0 here.
    // Each step at or below 0 starts another sequence; the first to end leaves the battle.
    if (energy > 0.0f) return;
    SetActive(gameOver, true);
    StartRoutine(DayingSlowly(0.0f, "Energy"));
}

void SpaceshipController::DrainEnergy(float dt) {
    energy = Clamp(energy - dt * kEnergyDrainPerSecond, 0.0f, MaxEnergy);
    UpdateEnergyBar();
    SetText(energyBarText, FormatF1(energy));
    SetText(healthBarText, FormatF1(health));
}

void SpaceshipController::ReadPad(float dt) {
    Input& input = runtime().input();
    const Vec2 pointer = input.mousePosition();
    if (input.GetMouseButton(0)) {
        // Each region is tested on its own, so a pointer may press several.
        const PadRegions pad = PadRegionsFor(runtime().display().pad);
        if (pad.up.Contains(pointer)) OnUpButtonPressed();
        if (pad.down.Contains(pointer)) OnDownButtonPressed();
        if (pad.right.Contains(pointer)) OnRightButtonPressed();
        if (pad.left.Contains(pointer)) OnLeftButtonPressed();
        if (pad.fire.Contains(pointer)) OnFireButtonPressed();
        if (pad.skill.Contains(pointer)) OnSkillButtonPressed();
        if (pad.speed.Contains(pointer)) {
            OnSpeedButtonPressed(dt);
            PlayEffect(particleSystem);
            AllowPStoPlay = 1;
        } else {
            OnSpeedReleasedButtonPressed();
            StopEffect(particleSystem);
        }
    } else if (input.GetKey(Key::R)) {
        StopEffect(particleSystem);  // the keyboard thrust starts it again in this step
    } else {
        isPlaying = 0;
        Stop(SpeedSound);
        StopEffect(particleSystem);
    }
}

void SpaceshipController::CountReloads(float dt) {
    CountDown(cooldown, dt);
    SetText(RelodingTimeCool, ReloadText(cooldown, reloadTime));
    // The special weapon reloads only on the level 100 Serenity and Yamato.
    const float T = ProfileType();
    if ((T == 0.0f || T == 2.0f) && ProfileLevel() == 100.0f) {
        CountDown(cooldownSkill, dt);
        SetText(RelodingTimeCoolS, ReloadText(cooldownSkill, reloadTimeS));
    }
}

void SpaceshipController::DispatchWeapons() {
    Input& input = runtime().input();
    if (input.GetKey(Key::F) || input.GetMouseButton(1)) OnFireButtonPressed();
    if (input.GetKey(Key::Z) || input.GetMouseButton(2)) OnSkillButtonPressed();
}

void SpaceshipController::OpenMenuOnEscape() {
    // In a sub-page of the menu Escape goes back to the menu's page; there it closes the menu.
    if (!runtime().input().GetKeyDown(Key::Escape)) return;
    if (SettingsMenu* menu = settingsMenu.Get())
        menu->ToggleFromEscape();
    else
        SetActive(ESC, !(ESC && ESC->activeSelf()));
}

void SpaceshipController::ThrustFromKeys(float dt) {
    // Keys add their axes before the direction is normalised: W with S cancels out.
    Input& input = runtime().input();
    Vec3 direction(0.0f);
    float force = forceMagnitude;
    const Vec3 forward = transform().forward(), right = transform().right(), up = transform().up();
    if (input.GetKey(Key::W)) direction += forward;
    if (input.GetKey(Key::R)) {
        StartBoostSound();
        SpendBoostEnergy(dt);
        PlayEffect(particleSystem);
        force *= boostMultiplier;
        direction += forward;
    } else if (AllowPStoPlay != 1) {
        StopEffect(particleSystem);
        Stop(SpeedSound);
        isPlaying = 0;
    }
    if (input.GetKey(Key::S)) direction -= forward;
    if (input.GetKey(Key::A)) direction -= right;
    if (input.GetKey(Key::D)) direction += right;
    if (input.GetKey(Key::Q)) direction += up;
    if (input.GetKey(Key::E)) direction -= up;
    ApplyMovement(direction, force);
}

// --- Boost ---------------------------------------------------------------------------------

void SpaceshipController::StartBoostSound() {
    if (isPlaying != 0) return;
    Play(SpeedSound);
    isPlaying = 1;
}

void SpaceshipController::SpendBoostEnergy(float dt) {
    energy -= dt * kBoostEnergyPerSecond;
}

// --- Health alarm, movement and the pad's actions ---------------------------------------------

void SpaceshipController::CheckHealth() {
    if (health <= MaxHealth * kAlarmHealthFraction) {
        if (!isAlarmPlaying) {
            Play(alarmSound);
            isAlarmPlaying = true;
        }
    } else if (isAlarmPlaying) {
        Stop(alarmSound);
        isAlarmPlaying = false;
    }
}

void SpaceshipController::PlayLowHPSound() {
    Play(LowHP);
}

void SpaceshipController::ApplyMovement(Vec3 direction, float currentForceMagnitude) {
    const float L = ProfileLevel(1.0f);
    const float T = ProfileType();
    const float thrust =
        T == 1.0f ? (L / kXwingThrustLevelDivisor) * currentForceMagnitude : currentForceMagnitude;
    if (!rb) return;
    const float lengthSquared = glm::dot(direction, direction);
    if (lengthSquared < 1e-10f) return;
    const float length = std::sqrt(lengthSquared);
    const Vec3 unit = length > 0.00001f ? direction / length : Vec3(0.0f);
    rb->AddForce(unit * thrust, ForceMode::Acceleration);
}

void SpaceshipController::OnUpButtonPressed() {
    ApplyMovement(transform().forward(), forceMagnitude);
}
void SpaceshipController::OnDownButtonPressed() {
    ApplyMovement(-transform().forward(), forceMagnitude);
}
void SpaceshipController::OnRightButtonPressed() {
    ApplyMovement(transform().right(), forceMagnitude);
}
void SpaceshipController::OnLeftButtonPressed() {
    ApplyMovement(-transform().right(), forceMagnitude);
}

void SpaceshipController::OnSpeedButtonPressed(float dt) {
    StartBoostSound();
    ApplyMovement(transform().forward(), forceMagnitude * boostMultiplier);
    SpendBoostEnergy(dt);
}

void SpaceshipController::OnSpeedReleasedButtonPressed() {
    Stop(SpeedSound);
    isPlaying = 0;
}

void SpaceshipController::OnFireButtonPressed() {
    // Every peer runs a weapon's call on its copy of the ship, and only the pilot's copy counts
    // the reloads down, so a call goes out only when the pilot's weapon is reloaded: one call
    // per real shot. A missile attempt while reloading is still reported here.
    if (ProfileType() == 1.0f) {
        if (cooldown != 0.0f) {
            runtime().log().Console("Missile is reloading... Please wait.");
            return;
        }
        RPC_FireMissile();  // the X-wing carries homing missiles instead of a laser
        return;
    }
    if (cooldown != 0.0f) return;
    RPC_FireLaser();
}

void SpaceshipController::OnSkillButtonPressed() {
    // Serenity: the beam; Yamato: the heavy missile; the X-wing has no special weapon.
    const float T = ProfileType();
    if (T != 0.0f && T != 2.0f) return;
    if (cooldownSkill != 0.0f) {
        if (T == 2.0f) runtime().log().Console("Missile is reloading... Please wait.");
        return;
    }
    if (T == 2.0f)
        RPC_FireYamatoMissile();
    else
        RPC_FireSerBigLaser();
}

// --- Look ----------------------------------------------------------------------------------

void SpaceshipController::HandleMouseLook() {
    // Touch look on phones; a desktop with a touch screen may ask for it with "TouchLook".
    if (runtime().settings().GetBool("TouchLook", Runtime::PlatformName() == "Android"))
        HandleTouchLook();
    else
        HandleMouseLookPC();
}

void SpaceshipController::HandleTouchLook() {
    Input& input = runtime().input();
    const float dt = runtime().time().deltaTime;
    for (int i = 0; i < input.touchCount(); ++i) {
        const Touch& touch = input.GetTouch(i);
        if (touch.phase != TouchPhase::Moved) continue;
        const float dx = touch.deltaPosition.x * lookSensitivity * dt;
        const float dy = touch.deltaPosition.y * lookSensitivity * dt;
        currentRotation.x = SmoothDamp(currentRotation.x, currentRotation.x + dx,
                                       rotationVelocity.x, smoothTime, dt);
        currentRotation.y = Clamp(SmoothDamp(currentRotation.y, currentRotation.y - dy,
                                             rotationVelocity.y, smoothTime, dt),
                                  -kMaxPitchDegrees, kMaxPitchDegrees);
        transform().SetLocalRotation(AngleAxis(currentRotation.x, kUp) *
                                     AngleAxis(currentRotation.y, kRight));
    }
}

void SpaceshipController::HandleMouseLookPC() {
    Input& input = runtime().input();
    const float dt = runtime().time().deltaTime;
    const float dx = input.GetAxis("Mouse X") * lookSensitivity;
    const float dy = input.GetAxis("Mouse Y") * lookSensitivity;
    currentRotation.x =
        SmoothDamp(currentRotation.x, currentRotation.x + dx, rotationVelocity.x, smoothTime, dt);
    currentRotation.y = Clamp(
        SmoothDamp(currentRotation.y, currentRotation.y - dy, rotationVelocity.y, smoothTime, dt),
        -kMaxPitchDegrees, kMaxPitchDegrees);
    transform().SetLocalRotation(AngleAxis(currentRotation.x, kUp) *
                                 AngleAxis(currentRotation.y, kRight));
}

}  // namespace orv
