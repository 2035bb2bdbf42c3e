// The pilot's fixed-step loop: alarms, self-repair, energy, save timer, the on-screen pad,
// reload read-outs, weapon dispatch, thrust and look.
#include <cmath>

#include "core/FixedString.hpp"
#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/ship/PadRegions.hpp"
#include "game/ship/ShipCatalog.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

namespace {
constexpr std::size_t kMaxLogCharacters = 3000;

}  // namespace

void SpaceshipController::FixedUpdate(float dt) {
    // 1. Only the pilot's copy flies.
    if (!HasInputAuthority()) return;
    Input& input = runtime().input();

    // 2. The settings menu frees the cursor; the battle goes on behind it.
    if (ESC && ESC->activeSelf()) {
        input.lockState = CursorLockMode::None;
        input.cursorVisible = true;
    }
    // 3.
    if (!firstStepDone_) {
        firstStepDone_ = true;
        if (MusicVolumeSlider) {
            Handle<SpaceshipController> self(this);
            MusicVolumeSlider->onValueChanged.AddListener([self](float v) {
                if (auto* s = self.Get(); s && s->BGmusic) s->BGmusic->SetVolume(v);
            });
        }
    }
    // 4-5.
    CheckHealth();
    const float r = health / MaxHealth;
    if (healthBarFill) healthBarFill->SetFillAmount(r);
    // 6.
    const float T = ProfileType();
    const float L = ProfileLevel();
    // 7. Self-repair below the level's threshold.
    if (r < SelfRepairThreshold(L)) {
        if (!HPLow) {
            Handle<SpaceshipController> self(this);
            Invoke("PlayLowHPSound", 1.0f, [self] {
                if (auto* s = self.Get()) s->PlayLowHPSound();
            });
        }
        HPLow = true;
        energy -= dt * 0.8f;
        health = std::min(health + dt * 0.8f, MaxHealth);
    } else {
        HPLow = false;
    }
    // 8.
    if (energy < 20.0f) {
        if (!EnergyLow) Play(LowEneregy);
        EnergyLow = true;
    } else {
        EnergyLow = false;
    }
    // 9. The log is emptied once it grows past its limit.
    if (logs && Utf8Length(logs->text) > kMaxLogCharacters) logs->text.clear();
    // 10.
    timer += dt;
    if (timer >= saveInterval) {
        SaveData();
        timer = 0;
    }
    // 11.
    SetText(CoinText, FormatF1(Coins));
    // 12. Energy death; each step at 0 starts another sequence, the first to end leaves.
    if (energy == 0.0f) {
        SetActive(gameOver, true);
        StartRoutine(DayingSlowly(0.0f, "Energy"));
    }
    // 13.
    energy = Clamp(energy - dt * 0.1f, 0.0f, MaxEnergy);
    UpdateEnergyBar();
    SetText(energyBarText, FormatF1(energy));
    SetText(healthBarText, FormatF1(health));

    // 14. The on-screen pad.
    const Vec2 pointer = input.mousePosition();
    if (input.GetMouseButton(0)) {
        if (Pad::kUp.Contains(pointer)) OnUpButtonPressed();
        if (Pad::kDown.Contains(pointer)) OnDownButtonPressed();
        if (Pad::kRight.Contains(pointer)) OnRightButtonPressed();
        if (Pad::kLeft.Contains(pointer)) OnLeftButtonPressed();
        if (Pad::kFire.Contains(pointer)) OnFireButtonPressed();
        if (Pad::kSkill.Contains(pointer)) OnSkillButtonPressed();
        if (Pad::kSpeed.Contains(pointer)) {
            OnSpeedButtonPressed();
            PlayEffect(particleSystem);
            AllowPStoPlay = 1;
        } else {
            OnSpeedReleasedButtonPressed();
            StopEffect(particleSystem);
        }
    } else if (input.GetKey(Key::R)) {
        StopEffect(particleSystem);  // step 20 starts it again
    } else {
        isPlaying = 0;
        Stop(SpeedSound);
        StopEffect(particleSystem);
    }

    // 15. Main weapon reload.
    if (cooldown > 0.0f) {
        cooldown -= dt;
        if (cooldown < 0.0f) cooldown = 0.0f;
    }
    if (cooldown == 0.0f)
        SetText(RelodingTimeCool,
                "<color=green>Reloading : " + FormatF1(reloadTime) + " s</color>");
    else
        SetText(RelodingTimeCool, "<color=red>Reloading : " + FormatF1(cooldown) + " s</color>");
    // 16. Special weapon reload, only on the level 100 Serenity and Yamato.
    if ((T == 0.0f || T == 2.0f) && L == 100.0f) {
        if (cooldownSkill > 0.0f) {
            cooldownSkill -= dt;
            if (cooldownSkill < 0.0f) cooldownSkill = 0.0f;
        }
        if (cooldownSkill == 0.0f)
            SetText(RelodingTimeCoolS,
                    "<color=green>Reloading : " + FormatF1(reloadTimeS) + " s</color>");
        else
            SetText(RelodingTimeCoolS,
                    "<color=red>Reloading : " + FormatF1(cooldownSkill) + " s</color>");
    }
    // 17-18. Weapons.
    if (input.GetKey(Key::F) || input.GetMouseButton(1)) OnFireButtonPressed();
    if (input.GetKey(Key::Z) || input.GetMouseButton(2)) OnSkillButtonPressed();
    // 19.
    if (input.GetKeyDown(Key::Escape)) SetActive(ESC, true);

    // 20. Keyboard thrust along the ship's own axes.
    Vec3 direction(0.0f);
    float force = forceMagnitude;
    const Vec3 forward = transform().forward(), right = transform().right(), up = transform().up();
    if (input.GetKey(Key::W)) direction += forward;
    if (input.GetKey(Key::R)) {
        if (isPlaying == 0) {
            Play(SpeedSound);
            isPlaying = 1;
        }
        energy -= dt * 0.2f;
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
    // 21-23.
    ApplyMovement(direction, force);
    HandleMouseLook();
    UpdateSpeedDisplay();
}

void SpaceshipController::CheckHealth() {
    if (health <= MaxHealth * 0.2f) {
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
    const float thrust = T == 1.0f ? (L / 10.0f) * currentForceMagnitude : currentForceMagnitude;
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

void SpaceshipController::OnSpeedButtonPressed() {
    if (isPlaying == 0) {
        Play(SpeedSound);
        isPlaying = 1;
    }
    ApplyMovement(transform().forward(), forceMagnitude * boostMultiplier);
    energy -= runtime().time().deltaTime * 0.2f;
}

void SpaceshipController::OnSpeedReleasedButtonPressed() {
    Stop(SpeedSound);
    isPlaying = 0;
}

void SpaceshipController::OnFireButtonPressed() {
    // The X-wing carries homing missiles instead of a laser.
    if (ProfileType() == 1.0f)
        RPC_FireMissile();
    else
        RPC_FireLaser();
}

void SpaceshipController::OnSkillButtonPressed() {
    // Serenity: the beam; Yamato: the heavy missile; the X-wing has no special weapon.
    const float T = ProfileType();
    if (T == 2.0f)
        RPC_FireYamatoMissile();
    else if (T == 0.0f)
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
                                  -90.0f, 90.0f);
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
        -90.0f, 90.0f);
    transform().SetLocalRotation(AngleAxis(currentRotation.x, kUp) *
                                 AngleAxis(currentRotation.y, kRight));
}

}  // namespace orv
