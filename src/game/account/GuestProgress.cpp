/*
 * Keeps a guest's progress in profile keys of its own and hands it to one account by name. Each
 * guest play gets a number; the kept copy remembers the number it belongs to, and it counts as
 * uncarried while that number differs from the one marked as carried. The order is begin, keep,
 * promise, apply at login, then mark once a save has landed. All state lives in the ProfileStore
 * passed in, so the steps need no shared object.
 */
#include "game/account/GuestProgress.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/Log.hpp"
#include "core/ShipVariant.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/store/ProfileStore.hpp"
#include "game/account/OwnershipText.hpp"
#include "game/account/PlayerData.hpp"

namespace orv {
namespace {

namespace K = ProfileKeys;

// The prefix lets the kept copy sit beside the live values under the same key names without
// overwriting them.
std::string KeptKey(std::string_view key) {
    return std::string(K::kKeptGuestPrefix) + std::string(key);
}

// Exact comparison: a value between two listed levels is refused, not rounded.
bool IsShipLevel(float level) {
    return std::find(kShipLevels.begin(), kShipLevels.end(), level) != kShipLevels.end();
}

// Coins and levels as the profile may hold them after any edit: finite and not negative.
float Count(float value) {
    // NaN and infinity fail isfinite and become 0, as does -5.
    return std::isfinite(value) && value > 0.0f ? value : 0.0f;
}

// A ship that the lookup does not find counts as not owned. LookUpOwnership takes level before
// type, the reverse of the order here.
bool Owned(std::string_view text, int type, int level) {
    const OwnershipLookup found = LookUpOwnership(text, level, type);
    return found.outcome == OwnershipLookup::Outcome::Found && found.owned == 1;
}

// The built-in text with every ship that `now` owns and `before` did not marked owned.
std::string ShipsBoughtBetween(std::string_view before, std::string_view now) {
    std::string ships(kDefaultOwnership);
    for (int type = 0; type < kShipTypeCount; ++type) {
        for (float l : kShipLevels) {
            const int level = static_cast<int>(l);
            // If a guest starts with ship A and later also owns B, only B is marked: A was there
            // before and is not the guest's to take along.
            if (!Owned(now, type, level) || Owned(before, type, level)) continue;
            std::string problem;
            if (auto marked = MarkOwned(ships, type, level, problem)) ships = std::move(*marked);
        }
    }
    return ships;
}

// The view may point into `text`, so the string must outlive it; KeepGuestProgress holds both
// texts in named locals for this.
std::string_view OrDefault(const std::string& text) {
    return text.empty() ? kDefaultOwnership : std::string_view(text);
}

// HasKey comes first so that a missing key is never a match, whatever GetInt returns for it.
bool Carried(const ProfileStore& profile, int play) {
    return profile.HasKey(K::kGuestCarriedPlay) && profile.GetInt(K::kGuestCarriedPlay) == play;
}

}  // namespace

int GuestProgress::ShipsBought() const {
    int n = 0;
    for (int type = 0; type < kShipTypeCount; ++type)
        for (float l : kShipLevels)
            if (Owned(ships, type, static_cast<int>(l)) &&
                !Owned(kDefaultOwnership, type, static_cast<int>(l)))
                ++n;
    return n;
}

int GuestProgress::UpgradesBought() const {
    float n = 0;
    for (float level : levels) n += level;
    // Capped before the cast, because converting a float beyond the range of int is undefined
    // behaviour.
    return static_cast<int>(std::min(n, 1e9f));
}

bool IsGuestName(std::string_view name) {
    return name.find("Guest") != std::string_view::npos;
}

void BeginGuestPlay(ProfileStore& profile) {
    const int play = profile.GetInt(K::kGuestPlay, 0);
    // 0 becomes 1 and 4 becomes 5; the largest int or a negative value goes to 1, which avoids
    // signed overflow. A started play is therefore numbered 1 or higher, and 0 stands for none
    // begun.
    profile.SetInt(K::kGuestPlay,
                   play < 0 || play == std::numeric_limits<int>::max() ? 1 : play + 1);
    profile.SetString(K::kGuestStartShips, profile.GetString(K::kShipOwnership));
}

void KeepGuestProgress(ProfileStore& profile, OverPromise overPromise) {
    if (!IsGuestName(profile.GetString(K::kPlayerName))) return;
    const int play = profile.GetInt(K::kGuestPlay, 0);
    if (Carried(profile, play)) return;
    // Another play's progress promised to an account waits for that account's login.
    if (overPromise == OverPromise::Wait && profile.HasKey(K::kGuestCarryTo) &&
        profile.GetInt(K::kKeptGuestPlay, -1) != play && UncarriedGuestProgress(profile))
        return;
    if (profile.HasKey(K::kKeptGuestPlay) && profile.GetInt(K::kKeptGuestPlay, -1) != play)
        profile.DeleteKey(K::kGuestCarryTo);  // promised for a play that is no longer kept
    profile.SetInt(K::kKeptGuestPlay, play);
    profile.SetString(KeptKey(K::kPlayerName), profile.GetString(K::kPlayerName));
    profile.SetFloat(KeptKey(K::kMoney), profile.GetFloat(K::kMoney));
    profile.SetFloat(KeptKey(K::kShipType), profile.GetFloat(K::kShipType));
    profile.SetFloat(KeptKey(K::kShipLevel), profile.GetFloat(K::kShipLevel));
    for (std::string_view level : K::kUpgradeLevels)
        profile.SetFloat(KeptKey(level), profile.GetFloat(level));
    const std::string start = profile.GetString(K::kGuestStartShips);
    const std::string now = profile.GetString(K::kShipOwnership);
    profile.SetString(K::kKeptGuestShips, ShipsBoughtBetween(OrDefault(start), OrDefault(now)));
    profile.Flush();
}

// The stored values are checked again on every read, so callers get finite, non-negative amounts
// and a known ship type and level.
std::optional<GuestProgress> UncarriedGuestProgress(const ProfileStore& profile) {
    if (!profile.HasKey(K::kKeptGuestPlay)) return std::nullopt;
    GuestProgress p;
    p.play = profile.GetInt(K::kKeptGuestPlay);
    if (Carried(profile, p.play)) return std::nullopt;
    p.name = profile.GetString(KeptKey(K::kPlayerName));
    p.money = Count(profile.GetFloat(KeptKey(K::kMoney)));
    const float type = profile.GetFloat(KeptKey(K::kShipType));
    const float level = profile.GetFloat(KeptKey(K::kShipLevel));
    // A choice outside the known ships falls back to the ship every pilot owns.
    const bool known = (type == 0.0f || type == 1.0f || type == 2.0f) && IsShipLevel(level);
    p.choosechar = known ? type : 0.0f;
    p.SLVL = known ? level : 1.0f;
    // Levels are cut to whole numbers: 2.7 counts as 2.
    for (std::size_t i = 0; i < K::kUpgradeLevels.size(); ++i)
        p.levels[i] = std::floor(Count(profile.GetFloat(KeptKey(K::kUpgradeLevels[i]))));
    // Only ships of a readable text count; the kept text is rebuilt from the built-in one.
    p.ships = ShipsBoughtBetween(kDefaultOwnership, profile.GetString(K::kKeptGuestShips));
    return p;
}

void PromiseGuestProgress(ProfileStore& profile, std::string_view playerName) {
    profile.SetString(K::kGuestCarryTo, playerName);
    profile.Flush();
}

bool ApplyPromisedGuestProgress(ProfileStore& profile, const PlayerData& record, Log& log) {
    if (record.playername.empty() || !profile.HasKey(K::kGuestCarryTo) ||
        profile.GetString(K::kGuestCarryTo) != record.playername)
        return false;
    std::optional<GuestProgress> kept = UncarriedGuestProgress(profile);
    if (!kept) return false;
    // Coins and ship choice do not count here: a record with coins but no levels and an empty
    // ownership text is still fresh, and its coins are replaced by the guest's, not added to them.
    const bool fresh = record.AllShipBuyChecker.empty() && record.LASERLVL == 0 &&
                       record.MAXHPLVL == 0 && record.SPEEDLVL == 0 && record.DAMAGELVL == 0 &&
                       record.ENERGYLVL == 0 && record.LASERSPEEDLVL == 0 &&
                       record.RELODINGLVL == 0;
    if (!fresh) {
        // Progress of its own came from somewhere else: a guest's is not laid over it.
        log.Warning("[GuestProgress] " + record.playername +
                    " already has progress; the guest progress kept on this device stays here");
        // Only the promise goes; the kept copy remains and can still be promised to another
        // account.
        profile.DeleteKey(K::kGuestCarryTo);
        profile.Flush();
        return false;
    }
    // The promise stays in place after this, so a further login before any save has landed applies
    // the same progress again.
    profile.SetFloat(K::kMoney, kept->money);
    for (std::size_t i = 0; i < K::kUpgradeLevels.size(); ++i)
        profile.SetFloat(K::kUpgradeLevels[i], kept->levels[i]);
    profile.SetString(K::kShipOwnership, kept->ships);
    // The chosen ship only when it is one the new account owns.
    const bool owned =
        Owned(kept->ships, static_cast<int>(kept->choosechar), static_cast<int>(kept->SLVL));
    profile.SetFloat(K::kShipType, owned ? kept->choosechar : 0.0f);
    profile.SetFloat(K::kShipLevel, owned ? kept->SLVL : 1.0f);
    log.Console("[GuestProgress] the progress of " + kept->name + " goes to " + record.playername);
    return true;
}

bool SaveCarriesGuestProgress(const ProfileStore& profile, std::string_view playerName) {
    return !playerName.empty() && profile.HasKey(K::kGuestCarryTo) &&
           profile.GetString(K::kGuestCarryTo) == playerName &&
           UncarriedGuestProgress(profile).has_value();
}

// The recorded number is what ends the matter: UncarriedGuestProgress then returns nothing, and
// KeepGuestProgress does not copy this play again.
void MarkGuestProgressCarried(ProfileStore& profile) {
    if (profile.HasKey(K::kKeptGuestPlay))
        profile.SetInt(K::kGuestCarriedPlay, profile.GetInt(K::kKeptGuestPlay));
    profile.DeleteKey(K::kGuestCarryTo);
    profile.Flush();
}

}  // namespace orv
