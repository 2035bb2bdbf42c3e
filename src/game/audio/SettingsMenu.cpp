/*
 * Runs the settings panel with its sub-pages, the master volume and the looping music. Music
 * choices pass through selectedMusic and the music slider: handlers update these, apply them to
 * the player and write them to the profile. The master volume goes to the runtime's listener
 * instead and has its own Load and Save. Opening and closing work by switching objects active, so
 * the menu's state is read back from those objects and not kept in a flag.
 */
#include "game/audio/SettingsMenu.hpp"

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/ui/Controls.hpp"
#include "game/audio/ControlsMenu.hpp"
#include "game/audio/DisplayMenu.hpp"

namespace orv {

void SettingsMenu::LoadMusic() {
    ProfileStore& profile = runtime().profile();
    if (MusicVolumeSlider) MusicVolumeSlider->SetValue(profile.GetFloat("MusicVolumeSlider", 1.0f));
    selectedMusic = profile.GetInt("SelectedMusic", 1);
    if (BGmusic && MusicVolumeSlider) BGmusic->SetVolume(MusicVolumeSlider->value());
    if (MusicDropdown) MusicDropdown->SetValue(selectedMusic);
    PlaySelectedMusic();
}

void SettingsMenu::PlaySelectedMusic() {
    if (!BGmusic) return;
    // The index counts from zero and the fields from one: 0 plays musicTrack1 and 1 plays
    // musicTrack2.
    if (selectedMusic == 1)
        BGmusic->clip = musicTrack2;
    else if (selectedMusic == 0)
        BGmusic->clip = musicTrack1;
    BGmusic->loop = true;
    // Clip and loop are already set at this point, so a later Play on the source finds the chosen
    // track.
    if (video && video->activeSelf()) return;
    BGmusic->Play();
}

void SettingsMenu::OnMusicDropdownValueChanged(int MusicNum) {
    // Set first, because both calls below read it.
    selectedMusic = MusicNum;
    PlaySelectedMusic();
    SaveMusic();
}

void SettingsMenu::SelectMusicTrack(int trackNumber) {
    OnMusicDropdownValueChanged(trackNumber);
}

void SettingsMenu::SaveMusic() {
    ProfileStore& profile = runtime().profile();
    // Without a slider the stored volume is left untouched and the track alone is written.
    if (MusicVolumeSlider) profile.SetFloat("MusicVolumeSlider", MusicVolumeSlider->value());
    profile.SetInt("SelectedMusic", selectedMusic);
    profile.Flush();
}

void SettingsMenu::ChangeVolume() {
    if (!volumSlider) return;
    runtime().audio().SetListenerVolume(volumSlider->value());
    Save();
}

void SettingsMenu::Save() {
    if (volumSlider) runtime().profile().SetFloat("volumSlider", volumSlider->value());
}

void SettingsMenu::Load() {
    if (!volumSlider) return;
    volumSlider->SetValue(runtime().profile().GetFloat("volumSlider", 0.0f));
    runtime().audio().SetListenerVolume(volumSlider->value());
}

void SettingsMenu::gotoESC() {
    // Sub-pages close first: that ends a running key capture and brings back the page they
    // replaced.
    if (ControlsMenu* c = controls.Get()) c->Close();
    if (DisplayMenu* d = display.Get()) d->Close();
    if (mainPage) mainPage->SetActive(true);
    if (ESC) ESC->SetActive(true);
}

void SettingsMenu::backfromESC() {
    if (ControlsMenu* c = controls.Get()) c->Close();
    if (DisplayMenu* d = display.Get()) d->Close();
    if (ESC) ESC->SetActive(false);
}

void SettingsMenu::ExitGame() {
    runtime().Quit();
}

void SettingsMenu::ChangeMusicVolume() {
    if (BGmusic && MusicVolumeSlider) BGmusic->SetVolume(MusicVolumeSlider->value());
    SaveMusic();
}

void SettingsMenu::ApplyStoredMusicVolume() {
    // With nothing stored this silences the music, whereas LoadMusic reads the same key with a
    // default of 1.
    const float volume = runtime().profile().GetFloat("MusicVolumeSlider", 0.0f);
    if (MusicVolumeSlider) MusicVolumeSlider->SetValue(volume);
    if (BGmusic) BGmusic->SetVolume(volume);
}

void SettingsMenu::RegisterMusicSliderListener() {
    if (!MusicVolumeSlider) return;
    // The listener holds a handle and looks it up on each call, so a slider that outlives this
    // menu does not reach a destroyed object.
    Handle<SettingsMenu> self(this);
    MusicVolumeSlider->onValueChanged.AddListener([self](float v) {
        SettingsMenu* menu = self.Get();
        if (!menu) return;
        if (menu->BGmusic) menu->BGmusic->SetVolume(v);
        menu->runtime().profile().SetFloat("MusicVolumeSlider", v);
        menu->runtime().profile().Flush();
    });
}

void SettingsMenu::RegisterDropdownListener() {
    if (!MusicDropdown) return;
    Handle<SettingsMenu> self(this);
    MusicDropdown->onValueChanged.AddListener([self](int v) {
        if (SettingsMenu* menu = self.Get()) menu->OnMusicDropdownValueChanged(v);
    });
}

bool SettingsMenu::ToggleFromEscape() {
    ControlsMenu* c = controls.Get();
    // Both tests are needed, since the controls page may update before or after this call. If
    // after, the capture is still running; if before, it has already ended and only the frame mark
    // shows that this Escape was spent on it.
    if (c && (c->capturing() || c->captureCancelledThisFrame())) return isOpen();
    if (!isOpen())
        gotoESC();
    else if (subPageOpen())
        gotoESC();  // back to the main page
    else
        backfromESC();
    return isOpen();
}

bool SettingsMenu::isOpen() const {
    return ESC && ESC->activeSelf();
}

bool SettingsMenu::subPageOpen() const {
    const ControlsMenu* c = controls.Get();
    const DisplayMenu* d = display.Get();
    return (c && c->isOpen()) || (d && d->isOpen());
}

}  // namespace orv
