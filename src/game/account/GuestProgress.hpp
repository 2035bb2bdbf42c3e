#pragma once
// A guest's coins, ship choice, upgrade levels and the ships bought as that guest, carried
// once into the account the guest registers. The login screen wipes the profile at every
// start, so the progress of the last guest play is kept in keys of its own first; a
// registration promises it to the new account, the first login of that account writes it
// into the profile, and the first save of the account that lands marks it carried.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

class Log;
class ProfileStore;
struct PlayerData;

/// What "Keep my guest progress" carries.
struct GuestProgress {
    int play = 0;  ///< the guest play it belongs to
    std::string name;
    float money = 0;
    float choosechar = 0;
    float SLVL = 1;
    /// In the order of ProfileKeys::kUpgradeLevels.
    std::array<float, 7> levels{};
    /// The built-in ownership text with the ships bought as the guest marked owned.
    std::string ships;

    /// The ships bought as the guest, not counting the one every pilot owns.
    int ShipsBought() const;
    int UpgradesBought() const;
};

/// Shown when the first save of the new account carried the guest's progress.
inline constexpr std::string_view kGuestProgressKept =
    "Your guest coins, ships and upgrades are now in your account";
/// Shown when that save failed: nothing is lost, the next save carries it.
inline constexpr std::string_view kGuestProgressNotSaved =
    "Your guest progress is not saved yet: it stays on this device and goes with your next save";

/// True for a name the game treats as a guest's (it contains "Guest").
bool IsGuestName(std::string_view name);

/// A new guest play: a new serial, and the ships the guest starts with (held by whoever
/// played on this device before, so not the guest's to carry).
void BeginGuestPlay(ProfileStore& profile);

/// Whether the guest's own progress replaces kept progress of another play that is promised
/// to an account: yes when the guest registers (the player asks for this progress), no when
/// the login screen merely keeps it over its reset.
enum class OverPromise { Wait, Replace };

/// Copies the progress of the guest in the profile into the kept keys (flushed). Nothing
/// happens for a player who is not a guest, for a play already carried, or, with
/// OverPromise::Wait, while the kept progress of another play is promised to an account.
void KeepGuestProgress(ProfileStore& profile, OverPromise overPromise = OverPromise::Wait);

/// The kept progress of a guest play not yet carried, checked; nothing when there is none.
std::optional<GuestProgress> UncarriedGuestProgress(const ProfileStore& profile);

/// Promises the kept progress to the account `playerName` (flushed).
void PromiseGuestProgress(ProfileStore& profile, std::string_view playerName);

/// After an accepted login that has filled the profile from `record`: when the kept progress
/// is promised to this account and the record shows an account with no progress of its own,
/// writes the kept progress over the profile's coins, ship choice, levels and ships. True
/// when it did. A promised account that already has progress keeps it (logged).
bool ApplyPromisedGuestProgress(ProfileStore& profile, const PlayerData& record, Log& log);

/// True when a save made now for `playerName` carries promised guest progress.
bool SaveCarriesGuestProgress(const ProfileStore& profile, std::string_view playerName);

/// The kept progress reached its account: it is never carried again (flushed).
void MarkGuestProgressCarried(ProfileStore& profile);

}  // namespace orv
