#pragma once
// The settings menu and background music that every screen carries: a panel with master and
// music volume sliders, a track dropdown and an exit button, and a looping music player. The
// three settings live in the profile, so a choice made on one screen holds on the next. Each
// screen runs the operations below in its own start-up order.
#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "engine/audio/AudioClip.hpp"

namespace orv {

class AudioSource;
class ControlsMenu;
class DisplayMenu;
class Dropdown;
class GameObject;
class Slider;

class SettingsMenu final : public Component {
public:
    Handle<AudioSource> BGmusic;
    Handle<Slider> volumSlider;
    Handle<Slider> MusicVolumeSlider;
    Handle<Dropdown> MusicDropdown;
    int selectedMusic = 0;
    AudioClipRef musicTrack1, musicTrack2;
    Handle<GameObject> ESC;
    /// The menu's own page inside `ESC`; a sub-page (controls, display) replaces it while open.
    Handle<GameObject> mainPage;
    Handle<ControlsMenu> controls;
    Handle<DisplayMenu> display;
    /// While this object is active, choosing a track does not start playback (the login
    /// screen's intro video); empty on the other screens.
    Handle<GameObject> video;

    /// Music volume and track from the profile (volume default 1, track default 1), then
    /// plays the chosen track.
    void LoadMusic();
    /// Gives the music player the chosen track (0 or 1; other values keep the clip), loops
    /// it and starts it, unless `video` is active.
    void PlaySelectedMusic();
    /// The dropdown's listener: chooses, plays and saves the track.
    void OnMusicDropdownValueChanged(int MusicNum);
    void SelectMusicTrack(int trackNumber);
    /// Stores the music volume and track and flushes the profile.
    void SaveMusic();
    /// The master slider's listener: sets the global listener volume, then Save.
    void ChangeVolume();
    /// Stores the master volume (not flushed).
    void Save();
    /// Sets the master slider to the stored "volumSlider" (default 0). The listener volume
    /// then follows the slider even when the value did not change, so the control always
    /// shows what is heard.
    void Load();
    /// Opens the menu on its main page.
    void gotoESC();
    /// Closes the menu and any sub-page in it.
    void backfromESC();
    void ExitGame();
    /// Sets the music volume from the slider and saves (the battle's copy offers it).
    void ChangeMusicVolume();

    /// Reads "MusicVolumeSlider" with default 0 into the slider and the music player, the
    /// first step that each screen's start-up applies.
    void ApplyStoredMusicVolume();
    /// Registers the music slider's listener: volume to the player, stored and flushed.
    void RegisterMusicSliderListener();
    /// Registers OnMusicDropdownValueChanged on the dropdown.
    void RegisterDropdownListener();
    /// Escape on a screen: opens the menu; in an open sub-page goes back to the main page; on
    /// the main page closes the menu. A key capture that Escape just cancelled is left alone.
    /// True when the menu is open after.
    bool ToggleFromEscape();
    bool isOpen() const;
    /// Whether a sub-page (controls, display) is shown in place of the main page.
    bool subPageOpen() const;
};

}  // namespace orv
