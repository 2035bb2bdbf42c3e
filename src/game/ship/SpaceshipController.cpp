// Start-up, HUD operations, settings menu and music of the player ship.
#include "game/ship/SpaceshipController.hpp"

#include "core/Format.hpp"
#include "core/PilotName.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/ScreenMarker.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/TextLabel3D.hpp"
#include "game/account/BackendUrls.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/hud/PlayerName.hpp"
#include "game/hud/RadarUI.hpp"
#include "game/ship/ShipCatalog.hpp"
#include "physics/Rigidbody.hpp"

namespace orv {

// Sets up a player ship and links it to its HUD, settings menu and sounds. Start runs on each
// peer's copy: the first part binds the radar and the body, and the rest runs only for the pilot,
// reading the profile, deriving the ship's stats and filling health and energy. The music, volume,
// save and load operations forward to the shared SettingsMenu and do nothing without one. The
// small helpers at the end accept unbound handles, so a ship may lack a sound, label or object.
void SpaceshipController::Start() {
    CheckVersionURL = BackendUrl(runtime(), kSavePath);
    if (!radarUI) {
        radarUI = scene().FindObjectOfType<RadarUI>();
        if (!radarUI) runtime().log().Error("RadarUI not found in the scene. Please assign it.");
    }
    SetLogText("");
    if (Transform* trails = transform().Find("HiSpeedTrails")) childObject = trails->gameObject();
    rb = GetComponent<Rigidbody>();
    // Without a body the set-up ends here, before the stats, camera and pilot name are set.
    if (!rb) return;
    // Physics moves the body in fixed steps; interpolation smooths the pose drawn in frames that
    // fall between them.
    rb->SetInterpolation(RigidbodyInterpolation::Interpolate);
    const std::string platform = Runtime::PlatformName();
    if (platform == "Android")
        runtime().log().Console("Running on Android");
    else if (platform == "Windows" || platform == "macOS" || platform == "Linux")
        runtime().log().Console("Running on PC");
    else
        runtime().log().Console("Running on an unsupported platform");

    if (!HasInputAuthority()) {
        SetActive(playerCamera, false);
        return;
    }

    ProfileStore& profile = runtime().profile();
    // A pilot needs no arrow to find their own ship, and their own name tag would stand just
    // where the nose points, over whatever lies ahead. Other peers show both.
    if (auto* edge = GetComponent<ScreenMarker>()) edge->SetEnabled(false);
    if (auto* tag = GetComponent<PlayerName>())
        if (TextLabel3D* label = tag->playerNickNameTM.Get()) label->SetEnabled(false);
    SettingsMenu* menu = settingsMenu.Get();
    if (menu) menu->RegisterDropdownListener();
    Load();
    SetActive(ESC, false);
    if (menu) {
        menu->ApplyStoredMusicVolume();
        menu->RegisterMusicSliderListener();
    }
    radarUI = GetComponent<RadarUI>();
    Play(LetsGo);
    const float L = profile.GetFloat(ProfileKeys::kShipLevel, 0.0f);
    const float T = profile.GetFloat(ProfileKeys::kShipType, 0.0f);
    StartRoutine(PlayBGMusicAfterLetsGo());
    Coins = profile.GetFloat(ProfileKeys::kMoney, 0.0f);
    // Coins changes during the battle, so the opening balance is kept apart for the summary.
    coinsAtStart_ = Coins;
    battleStartTime_ = runtime().time().time;
    SetActive(gameOver, false);

    // The current reloadTime goes in and the returned one replaces it below, so a second call
    // would start from the derived value.
    const ShipStats stats = ComputeShipStats(L, T, profile, reloadTime);
    MaxHealth = stats.maxHealth;
    health = MaxHealth;
    forceMagnitude = stats.forceMagnitude;
    laserSpeed = stats.laserSpeed;
    laserDamage = stats.laserDamage;
    MaxEnergy = stats.maxEnergy;
    energy = MaxEnergy;
    reloadTime = stats.reloadTime;

    // Must follow the stats: MaxHealth defaults to 0, and the bar divides by it.
    UpdateHealthBar();
    // The name as the session joined with it: the relay holds the ship to that name.
    NetworkPlayerName = PilotNameFromProfile(profile.GetString(ProfileKeys::kPlayerName, ""));
    SetActive(playerCamera, true);
    gameObject().SetName(NetworkPlayerName.get().str());
}

void SpaceshipController::UpdateHealthBar() {
    // The fill is a fraction: 50 health of 200 fills 0.25 of the bar.
    if (healthBarFill) healthBarFill->SetFillAmount(health / MaxHealth);
}

void SpaceshipController::UpdateEnergyBar() {
    // DrainEnergy clamps energy to 0..MaxEnergy just before calling this, which keeps the fraction
    // within 0..1.
    if (energyBarFill) energyBarFill->SetFillAmount(energy / MaxEnergy);
}

void SpaceshipController::UpdateSpeedDisplay() {
    if (!speedText || !rb) return;
    // Velocity is scaled by 100 before rounding, so a magnitude of 1.234 reads "Speed: 123 KM/h".
    SetText(speedText,
            "Speed: " + FormatF0(std::round(Magnitude(rb->velocity()) * 100.0f)) + " KM/h");
}

// --- Settings menu and music ---------------------------------------------------------------

void SpaceshipController::LoadMusic() {
    if (settingsMenu) settingsMenu->LoadMusic();
}

void SpaceshipController::PlaySelectedMusic() {
    if (settingsMenu) settingsMenu->PlaySelectedMusic();
}

void SpaceshipController::OnMusicDropdownValueChanged(int MusicNum) {
    if (settingsMenu) settingsMenu->OnMusicDropdownValueChanged(MusicNum);
}

void SpaceshipController::SelectMusicTrack(int trackNumber) {
    OnMusicDropdownValueChanged(trackNumber);
}

void SpaceshipController::SaveMusic() {
    if (settingsMenu) settingsMenu->SaveMusic();
}

void SpaceshipController::ChangeVolume() {
    if (settingsMenu) settingsMenu->ChangeVolume();
}

void SpaceshipController::Save() {
    if (settingsMenu) settingsMenu->Save();
}

void SpaceshipController::Load() {
    if (settingsMenu) settingsMenu->Load();
}

void SpaceshipController::gotoESC() {
    // The cursor code reads ESC's active state, so showing it also frees the pointer while the
    // battle goes on.
    SetActive(ESC, true);
}
void SpaceshipController::backfromESC() {
    SetActive(ESC, false);
}
void SpaceshipController::ExitGame() {
    runtime().Quit();
}

void SpaceshipController::ChangeMusicVolume() {
    if (settingsMenu) settingsMenu->ChangeMusicVolume();
}

// Holds the music back until the start-up clip has had time to finish. With no source or clip the
// wait is 0 seconds and the music loads straight after it.
Routine SpaceshipController::PlayBGMusicAfterLetsGo() {
    const float length = (LetsGo && LetsGo->clip) ? LetsGo->clip->length() : 0.0f;
    co_await Wait(length);
    LoadMusic();
}

void SpaceshipController::UpdateLookSensitivity() {
    // Both look handlers multiply their input by this value; without a slider the previous
    // sensitivity stays.
    if (LookSensitivitySlider) lookSensitivity = LookSensitivitySlider->value();
}

// --- Small helpers -------------------------------------------------------------------------

void SpaceshipController::SetLogText(std::string text) {
    if (logs) logs->text = std::move(text);
}

std::string SpaceshipController::LogText() const {
    return logs ? logs->text : std::string();
}

void SpaceshipController::AppendLog(const std::string& text) {
    // Adds no separator, so the caller supplies line breaks. TrimLog empties the whole label once
    // it grows past its limit.
    if (logs) logs->text += text;
}

// Reads the profile of the peer running the code, not a replicated value. A missing entry gives 0,
// which the weapon code treats as the Serenity; 1 is the X-wing and 2 the Yamato.
float SpaceshipController::ProfileType() const {
    return runtime().profile().GetFloat(ProfileKeys::kShipType, 0.0f);
}

// The fallback matters where the level is a factor: ApplyMovement passes 1, so an X-wing with no
// stored level still gets thrust instead of a zero force.
float SpaceshipController::ProfileLevel(float fallback) const {
    return runtime().profile().GetFloat(ProfileKeys::kShipLevel, fallback);
}

// Does not check whether the source is already playing; callers that run every step keep their own
// flag, as StartBoostSound does with isPlaying.
void SpaceshipController::Play(const Handle<AudioSource>& source) {
    if (AudioSource* s = source.Get()) s->Play();
}

void SpaceshipController::Stop(const Handle<AudioSource>& source) {
    if (AudioSource* s = source.Get()) s->Stop();
}

void SpaceshipController::SetText(const Handle<Text>& text, std::string value) {
    if (Text* t = text.Get()) t->text = std::move(value);
}

void SpaceshipController::SetActive(const Handle<GameObject>& object, bool active) {
    if (GameObject* o = object.Get()) o->SetActive(active);
}

void SpaceshipController::PlayEffect(const Handle<ParticleEffect>& effect) {
    if (ParticleEffect* e = effect.Get()) e->Play();
}

// The pad phase may stop the boost effect and the keyboard phase start it again within one step,
// so the order of those phases decides the final state.
void SpaceshipController::StopEffect(const Handle<ParticleEffect>& effect) {
    if (ParticleEffect* e = effect.Get()) e->Stop();
}

}  // namespace orv
