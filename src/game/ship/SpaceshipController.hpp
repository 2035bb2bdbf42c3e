#pragma once
// The player ship. Every peer holds a copy of every ship; the copy on its pilot's peer (input
// authority) reads input, flies, fires and runs the HUD, the others display it and run the
// remote calls it sends.
#include <array>
#include <string>
#include <string_view>

#include "core/FixedString.hpp"
#include "core/Math.hpp"
#include "engine/Handle.hpp"
#include "engine/TemplateRef.hpp"
#include "engine/audio/AudioClip.hpp"
#include "game/account/BackendOwner.hpp"
#include "game/damage/DamageReceiver.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class AudioSource;
class Dropdown;
class GameObject;
class Image;
class ParticleEffect;
class RadarUI;
class ScreenMarker;
class Rigidbody;
class SettingsMenu;
class Slider;
class Text;
class Transform;

class SpaceshipController final : public NetworkBehaviour,
                                  public DamageReceiver,
                                  public BackendOwner {
public:
    // Replicated, in this order.
    Networked<FixedString32> NetworkPlayerName{this};
    Networked<float> laserDamage{this};
    Networked<float> health{this};
    Networked<float> LASERSIZE{this};

    Rpc<> RPC_FireLaser{this, &SpaceshipController::FireLaser, RpcSources::InputAuthority,
                        RpcTargets::All};
    Rpc<> RPC_Coin{this, &SpaceshipController::Coin, RpcSources::StateAuthority, RpcTargets::All};
    Rpc<> RPC_MiniExolption{this, &SpaceshipController::MiniExplosion, RpcSources::InputAuthority,
                            RpcTargets::All};
    Rpc<> RPC_Exolption{this, &SpaceshipController::Explosion, RpcSources::InputAuthority,
                        RpcTargets::All};
    Rpc<Vec3> RPC_SpawnExplosion{this, &SpaceshipController::SpawnExplosion,
                                 RpcSources::InputAuthority, RpcTargets::All};
    /// The X-wing's salvo of homing missiles at the radar's nearest target.
    Rpc<> RPC_FireMissile{this, &SpaceshipController::FireMissile, RpcSources::InputAuthority,
                          RpcTargets::All};
    /// The Yamato's heavy missile, whose end sets off a blast.
    Rpc<> RPC_FireYamatoMissile{this, &SpaceshipController::FireYamatoMissile,
                                RpcSources::InputAuthority, RpcTargets::All};
    /// The Serenity's beam.
    Rpc<> RPC_FireSerBigLaser{this, &SpaceshipController::FireSerBigLaser,
                              RpcSources::InputAuthority, RpcTargets::All};

    // Fields; templates may set the editable ones.
    Handle<Rigidbody> rb;
    TemplateRef SerBigLaser;
    TemplateRef laserTemplate1, laserTemplate20, laserTemplate40, laserTemplate60, laserTemplate80,
        laserTemplate100;
    TemplateRef ExploTemplate;
    TemplateRef ExplTemplate;
    Handle<Transform> laserSpawnPoint;
    /// laserSpawnPoint1 … laserSpawnPoint19: extra launch points of a missile salvo, in order.
    std::array<Handle<Transform>, 19> laserSpawnPoints;
    Handle<ParticleEffect> particleSystem;
    Handle<ParticleEffect> Explotion;
    Handle<ParticleEffect> Expl;
    bool canFire = true;
    float reloadTime = 10;
    static constexpr float kDefaultReloadTimeS =
        100;  ///< the special's reload, as templates keep it
    float reloadTimeS = kDefaultReloadTimeS;
    float nextFireTime = 0;
    float cooldown = 0;
    float cooldownSkill = 0;
    Handle<Image> energyBarFill;
    Handle<Text> energyBarText;
    float Coins = 0;
    std::string CheckVersionURL;
    float speedActionMove = 0;
    float laserSpeed = 50;
    float forceMagnitude = 10;
    float boostMultiplier = 2;
    float lookSensitivity = 10;
    float smoothTime = 0.1f;
    float MaxHealth = 0;
    Handle<Text> healthBarText;
    Handle<Image> healthBarFill;
    Handle<AudioSource> alarmSound;
    bool isAlarmPlaying = false;
    int AllowPStoPlay = 0;
    Vec2 currentRotation{0.0f};  ///< (yaw, pitch) in degrees
    Vec2 rotationVelocity{0.0f};
    Handle<GameObject> childObject;
    Handle<GameObject> gameOver;
    Handle<Text> speedText;
    Handle<Text> RelodingTimeCool;
    Handle<Text> CoinText;
    float MaxEnergy = 100;
    float energy = 0;
    Handle<GameObject> playerCamera;
    float timer = 0;
    float saveInterval = 60;
    Handle<Text> logs;
    Handle<AudioSource> CoinCollected, DamagedRecived, EnemyTargetOurSpaceship, Fire, LetsGo,
        OurSpacshipDetroyed, TargetDestroy, WeHitTheTarget, SpeedSound, BGmusic, LowEneregy, LowHP,
        FireMissileSound;
    TemplateRef coinTemplate;
    float isPlaying = 0;
    Handle<GameObject> ESC;
    Handle<Slider> volumSlider;
    Handle<Slider> MusicVolumeSlider;
    Handle<Slider> LookSensitivitySlider;
    bool HPLow = false;
    bool EnergyLow = false;
    Handle<Text> RelodingTimeCoolS;
    TemplateRef missileTemplate;
    TemplateRef YamatoMissileTemplate;
    Handle<Transform> missileLaunchPoint;
    Handle<RadarUI> radarUI;  ///< bound at start-up
    /// Where the last hit came from, on the pilot's screen; fades out.
    Handle<ScreenMarker> hitMark;
    Handle<Dropdown> MusicDropdown;
    /// The settings menu and music player shared with the other screens; ESC, the sliders,
    /// the dropdown and BGmusic above are its parts, and the music operations below run on it.
    Handle<SettingsMenu> settingsMenu;

    // Hooks.
    void Start() override;
    void FixedUpdate(float dt) override;
    /// The pilot's cursor: captured while flying, free in menus, chat and at the end.
    void Update(float dt) override;
    void OnDestroy() override;

    // HUD.
    void UpdateHealthBar();
    void UpdateEnergyBar();
    std::string GetPlayerName() const { return NetworkPlayerName.get().str(); }
    void UpdateSpeedDisplay();

    // Movement and the on-screen pad.
    void ApplyMovement(Vec3 direction, float currentForceMagnitude);
    void OnUpButtonPressed();
    void OnDownButtonPressed();
    void OnRightButtonPressed();
    void OnLeftButtonPressed();
    /// The pad's speed region, held for one step of `dt` seconds: boosted forward thrust.
    void OnSpeedButtonPressed(float dt);
    void OnSpeedReleasedButtonPressed();
    void OnFireButtonPressed();
    void OnSkillButtonPressed();
    void PlayLowHPSound();
    void CheckHealth();

    // Look.
    void HandleMouseLook();
    void HandleTouchLook();
    void HandleMouseLookPC();
    void UpdateLookSensitivity();

    // Damage, death and rewards.
    bool TakeDamage(float damageAmount, std::string_view shooterName) override;
    void AddLog(std::string_view log) override;
    ReceiverKind Kind() const override { return ReceiverKind::Ship; }
    float Health() const override { return health; }
    std::string DisplayName() const override { return NetworkPlayerName.get().str(); }
    void AddCoins(int amount);
    Routine DayingSlowly(float delay, std::string way);
    Routine SpawnParticlesRandomly();
    /// Starts the periodic progress save.
    void SaveData();
    void backToLobby();

    // Settings menu and music.
    void LoadMusic();
    void PlaySelectedMusic();
    void OnMusicDropdownValueChanged(int MusicNum);
    void SelectMusicTrack(int trackNumber);
    void SaveMusic();
    void ChangeVolume();
    void Save();
    void Load();
    void gotoESC();
    void backfromESC();
    void ExitGame();
    void ChangeMusicVolume();
    Routine PlayBGMusicAfterLetsGo();

    // BackendOwner.
    Component& routineOwner() override { return *this; }
    void UpdateMessage(const std::string&) override {}
    void AppendLog(const std::string& text) override;

private:
    void FireLaser();
    void FireMissile();
    void FireYamatoMissile();
    void FireSerBigLaser();
    void Coin();
    void MiniExplosion();
    void Explosion();
    void SpawnExplosion(Vec3 spawnPosition);
    /// Spawns `tmpl` through the session with this ship's input authority; null when refused.
    GameObject* SpawnWithShipAuthority(const TemplateRef& tmpl, Vec3 position, Quat rotation);
    /// Shuts the session down and returns to the lobby a player of this name belongs in.
    void LeaveBattle(std::string_view way);
    void SetLogText(std::string text);
    std::string LogText() const;
    const TemplateRef& LaserTemplateForLevel(float level) const;
    float ProfileType() const;
    float ProfileLevel(float fallback = 0.0f) const;
    bool IsServer() const;
    void Play(const Handle<AudioSource>& source);
    void Stop(const Handle<AudioSource>& source);
    void SetText(const Handle<Text>& text, std::string value);
    void SetActive(const Handle<GameObject>& object, bool active);
    void PlayEffect(const Handle<ParticleEffect>& effect);
    void StopEffect(const Handle<ParticleEffect>& effect);

    // Phases of the fixed step, in the order it runs them.
    void FreeCursorInMenu();
    /// Whether the pilot is flying with nothing open that needs the pointer.
    bool WantsCursorCaptured();
    void ApplyCursorMode();
    /// Points the hit mark at whoever fired a hit that named `shooterName`.
    void MarkHitFrom(std::string_view shooterName);
    void FadeHitMark(float dt);
    void HookMusicSliderOnFirstStep();
    /// Health alarm, health bar and self-repair.
    void WatchHealth(float dt);
    void WarnOnLowEnergy();
    void TrimLog();
    void CountSaveTimer(float dt);
    void CheckEnergyDeath();
    void DrainEnergy(float dt);
    void ReadPad(float dt);
    void CountReloads(float dt);
    void DispatchWeapons();
    void OpenMenuOnEscape();
    void ThrustFromKeys(float dt);
    /// The boost sound starts once per boost.
    void StartBoostSound();
    /// The one place boost energy is spent, for `dt` seconds of boost from either input.
    void SpendBoostEnergy(float dt);

    bool firstStepDone_ = false;
    bool cursorRequested_ = false;  // this ship has asked for the cursor
    bool leaving_ = false;
    // For the battle's summary, on the pilot's copy.
    std::string lastShooter_;
    double battleStartTime_ = 0.0;
    float coinsAtStart_ = 0.0f;
};

}  // namespace orv
