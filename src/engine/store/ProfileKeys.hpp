#pragma once
// The names of the profile's keys, one home for every reader and writer. Keys are
// case-sensitive and stored on the device and sent to the backend under these exact names,
// so a name here never changes.
#include <array>
#include <string_view>

namespace orv::ProfileKeys {

/// Display name of the player (string).
inline constexpr std::string_view kPlayerName = "PlayerName";
/// The player's coins (float); the backend's field "money" is a different name.
inline constexpr std::string_view kMoney = "Money";
/// Ship type of the chosen ship: 0 Serenity, 1 X-wing, 2 Yamato (float).
inline constexpr std::string_view kShipType = "choosechar";
/// Ship level of the chosen ship: 1, 20, 40, 60, 80 or 100 (float).
inline constexpr std::string_view kShipLevel = "SLVL";

/// Upgrade levels (floats).
inline constexpr std::string_view kLaserLevel = "LASERLVL";
inline constexpr std::string_view kMaxHealthLevel = "MAXHPLVL";
inline constexpr std::string_view kSpeedLevel = "SPEEDLVL";
inline constexpr std::string_view kLaserSpeedLevel = "LASERSPEEDLVL";
inline constexpr std::string_view kDamageLevel = "DAMAGELVL";
inline constexpr std::string_view kEnergyLevel = "ENERGYLVL";
inline constexpr std::string_view kReloadLevel = "RELODINGLVL";
/// The seven upgrade levels in the order the login screen resets them and saves send them.
inline constexpr std::array<std::string_view, 7> kUpgradeLevels = {
    kLaserLevel,  kMaxHealthLevel, kSpeedLevel, kLaserSpeedLevel,
    kDamageLevel, kEnergyLevel,    kReloadLevel};

/// Which of the eighteen ship variants the player owns (string).
inline constexpr std::string_view kShipOwnership = "AllShipBuyChecker";

/// Remembered login e-mail (string) and the remember-me flag (integer 0 or 1).
inline constexpr std::string_view kUsername = "Username";
inline constexpr std::string_view kSaveCredentials = "SaveCredentials";
/// The remembered password: a credential name, and a profile key only where an earlier
/// installation left it in the plain profile.
inline constexpr std::string_view kPassword = "Password";

/// Audio settings: music volume (float 0 to 1), music track (integer 0 or 1), master volume
/// (float 0 to 1).
inline constexpr std::string_view kMusicVolume = "MusicVolumeSlider";
inline constexpr std::string_view kSelectedMusic = "SelectedMusic";
inline constexpr std::string_view kMasterVolume = "volumSlider";

/// A guest's progress carried into a new account. The login screen's reset leaves these
/// alone, so a guest's battle earnings outlive the guest's return to the login screen.
/// Serial of the latest guest play on this device (integer, 0 before the first).
inline constexpr std::string_view kGuestPlay = "GuestPlay";
/// The ownership text a guest play started with (string): ships it holds were not bought as
/// that guest.
inline constexpr std::string_view kGuestStartShips = "GuestStartShips";
/// The kept progress of the last guest play: its serial (integer), coins, ship choice and
/// upgrade levels (floats, "KeptGuest" followed by the profile key) and the ships bought as
/// that guest (an ownership text).
inline constexpr std::string_view kKeptGuestPlay = "KeptGuestPlay";
inline constexpr std::string_view kKeptGuestPrefix = "KeptGuest";
inline constexpr std::string_view kKeptGuestShips = "KeptGuestShips";
/// The account the kept progress goes to once its first save lands (string).
inline constexpr std::string_view kGuestCarryTo = "GuestCarryTo";
/// Serial of the guest play whose progress is in an account (integer): it is carried once.
inline constexpr std::string_view kGuestCarriedPlay = "GuestCarriedPlay";
/// 1: the next login screen opens on its registration page (a guest's "New account" in
/// battle leaves the battle for it). Deleted when read.
inline constexpr std::string_view kOpenRegistration = "OpenRegistration";

}  // namespace orv::ProfileKeys
