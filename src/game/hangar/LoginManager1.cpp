/*
 * Runs the hangar screen, where a pilot chooses a ship variant, buys ships and upgrades and leaves
 * for battle. The profile store is the shared state: level buttons and purchases write to it, and
 * the views are redrawn from it, the coins and upgrade texts on each frame. A level press goes
 * through LevelPressed to CheckBuying, which sets the buttons and remembers the variant that
 * BuyNowPressed will charge for. SelectedSpaceship confirms a choice and BackToLobby undoes it.
 * Start has to run first, because saving and speech use the addresses it fills in.
 */
#include "game/hangar/LoginManager1.hpp"

#include <cmath>

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/BackendRoutines.hpp"
#include "game/account/BackendUrls.hpp"
#include "game/account/GuestRegistration.hpp"
#include "game/account/OwnershipText.hpp"
#include "game/account/SpeechRoutines.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/hangar/ShipDetails.hpp"
#include "game/ship/ShipCatalog.hpp"

namespace orv {

namespace {
constexpr int kBattleScene = 2;

// This helper and the two after it skip an unset handle, so callers can pass a view the scene does
// not have.
void Show(const Handle<GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}
void SetText(const Handle<Text>& text, std::string value) {
    if (text) text->text = std::move(value);
}
void SetUsable(const Handle<Button>& button, bool usable) {
    if (button) button->interactable = usable;
}
/// Price of the next level of an upgrade track at level n.
float UpgradePrice(float n) {
    // Level 0 costs 20 coins, and level 3 costs 3 * 10 + 20 = 50.
    return n * 10.0f + 20.0f;
}
}  // namespace

// The default ownership text serves until the profile holds one of its own; see
// RefreshOwnershipCopy.
LoginManager1::LoginManager1() : AllShipBuyCheckerD(kDefaultOwnership) {}

void LoginManager1::Start() {
    Runtime& rt = runtime();
    ProfileStore& profile = rt.profile();
    // An address already set on the component is kept, while the speech address below is replaced
    // at each start.
    if (CheckVersionURL.empty()) CheckVersionURL = BackendUrl(rt, kSavePath);
    MSGURL = BackendUrl(rt, kTextToSpeechPath);
    SettingsMenu* settings = menu.Get();
    if (settings && !ESC) ESC = settings->ESC;

    if (dropdown) {
        // The listener captures a handle instead of a bare pointer, so it can test whether this
        // manager still exists when the value changes.
        Handle<LoginManager1> self(this);
        dropdown->onValueChanged.AddListener([self](int value) {
            if (LoginManager1* m = self.Get()) m->DropdownValueChanged(value);
        });
        dropdown->SetValue(static_cast<int>(std::floor(profile.GetFloat(ProfileKeys::kShipType))));
        // Called directly so that SelectedSpaceshipType agrees with the dropdown whether or not
        // SetValue notified the listener. It must come before LevelPressed below, which takes the
        // ship type from that field.
        DropdownValueChanged(dropdown->value());
    }
    if (settings) {
        settings->Load();
        settings->ApplyStoredMusicVolume();
        settings->RegisterMusicSliderListener();
    }
    Show(Lobby, true);
    Show(Skills, true);
    Show(LetsGoButton, true);
    Show(SpaceshipSelection, false);
    Show(ESC, false);

    const std::string welcome = "Welcome " + profile.GetString(ProfileKeys::kPlayerName);
    Speak(welcome);
    // A session message, when there is one, replaces this text at once; the spoken welcome is not
    // affected.
    UpdateMessage1(welcome);
    // Why the last battle ended or never began (the host left, a server of another version).
    if (const std::string why = rt.settings().Get("SessionMessage"); !why.empty())
        UpdateMessage1(why);

    // A stored level of 0 counts as no choice yet and becomes 1, before L is read for the texts
    // and the lookup.
    if (profile.GetFloat(ProfileKeys::kShipLevel) == 0.0f)
        profile.SetFloat(ProfileKeys::kShipLevel, 1.0f);
    const float L = profile.GetFloat(ProfileKeys::kShipLevel);
    SetText(SpacehipLVL, FormatGeneral(L));
    if (SpaceshipDetails) SetText(SpaceshipDetailsS, SpaceshipDetails->text);
    if (ShipLevelIndex(L) >= 0) {
        // LevelPressed writes the details text first, and SelectedSpaceship then copies it to the
        // lobby and starts a save. A stored level without an index skips both calls.
        LevelPressed(static_cast<int>(L));
        SelectedSpaceship();
    }
    if (settings) {
        settings->LoadMusic();
        settings->RegisterDropdownListener();
    }
}

void LoginManager1::Update(float) {
    // Escape opens the menu, and a second Escape closes it again; over a guest's open
    // registration it closes that view first.
    if (runtime().input().GetKeyDown(Key::Escape)) {
        if (registration && registration->isOpen() && !(ESC && ESC->activeSelf()))
            registration->Close();
        else if (menu)
            menu->ToggleFromEscape();
        else
            Show(ESC, !(ESC && ESC->activeSelf()));
    }
    // Read anew on each frame, so code that changes the coins or an upgrade level need not touch
    // these texts.
    const std::string coins = FormatF1(runtime().profile().GetFloat(ProfileKeys::kMoney));
    SetText(moneyText, coins);
    SetText(moneyText2, coins);
    RefreshUpgradeTexts();
}

void LoginManager1::DropdownValueChanged(int value) {
    // Only the type is recorded; the preview and the profile follow at the next level press.
    SelectedSpaceshipType = value;
}

void LoginManager1::LVL1Pressed() {
    LevelPressed(1);
}
void LoginManager1::LVL20Pressed() {
    LevelPressed(20);
}
void LoginManager1::LVL40Pressed() {
    LevelPressed(40);
}
void LoginManager1::LVL60Pressed() {
    LevelPressed(60);
}
void LoginManager1::LVL80Pressed() {
    LevelPressed(80);
}
void LoginManager1::LVL100Pressed() {
    LevelPressed(100);
}

// Previews the selected type at this level and makes it the profile's current ship. A true result
// from CheckBuying does not mean the ship is owned, so a variant that is merely looked at is
// stored too until BackToLobby puts the earlier one back.
void LoginManager1::LevelPressed(int level) {
    // Hidden before the range check, so an unknown type or level leaves no preview on screen.
    for (auto& row : previews)
        for (Handle<GameObject>& preview : row) Show(preview, false);
    const int t = SelectedSpaceshipType;
    const int k = ShipLevelIndex(static_cast<float>(level));
    if (t < 0 || t >= kShipTypeCount || k < 0) return;
    Show(previews[static_cast<std::size_t>(t)][static_cast<std::size_t>(k)], true);
    MarkLevel(level);
    SetText(SpaceshipDetails, SpaceshipDetailsText(t, level));
    if (!CheckBuying(level, t)) return;
    ProfileStore& profile = runtime().profile();
    profile.SetFloat(ProfileKeys::kShipType, static_cast<float>(t));
    profile.SetFloat(ProfileKeys::kShipLevel, static_cast<float>(level));
}

// The level press has already put the variant in the profile, so confirming it takes only a save
// and a redraw of the lobby.
void LoginManager1::SelectedSpaceship() {
    Show(Lobby, true);
    Show(Skills, true);
    Show(LetsGoButton, true);
    Show(SpaceshipSelection, false);
    Show(ESC, false);
    StartSave();
    ChangeSpaceship();
}

void LoginManager1::GoToSpaceshipSelection() {
    ProfileStore& profile = runtime().profile();
    // BackToLobby writes these three values back, so the selection view has to be opened through
    // this method for its way out to restore the right ship.
    choiceType_ = profile.GetFloat(ProfileKeys::kShipType);
    choiceLevel_ = profile.GetFloat(ProfileKeys::kShipLevel);
    choiceDetails_ = SpaceshipDetails ? SpaceshipDetails->text : std::string();
    Show(Lobby, false);
    Show(Skills, false);
    Show(LetsGoButton, false);
    Show(SpaceshipSelection, true);
    Show(ESC, false);
}

// Only the choice is undone: a ship bought while the selection was open stays bought and its coins
// stay spent.
void LoginManager1::BackToLobby() {
    // A level button wrote its variant to the profile; the ship flown is the one from before.
    ProfileStore& profile = runtime().profile();
    profile.SetFloat(ProfileKeys::kShipType, choiceType_);
    profile.SetFloat(ProfileKeys::kShipLevel, choiceLevel_);
    SetText(SpaceshipDetails, choiceDetails_);
    Show(Lobby, true);
    Show(Skills, true);
    Show(LetsGoButton, true);
    Show(SpaceshipSelection, false);
    Show(ESC, false);
    UpdateMessage1("");
}

void LoginManager1::MarkLevel(int level) {
    // Button k stands for kShipLevels[k], so the two arrays must keep the same order. Each pass
    // also clears the mark on the buttons that do not match.
    for (std::size_t k = 0; k < kShipLevels.size(); ++k)
        if (Button* b = levelButtons[k].Get())
            b->selected = kShipLevels[k] == static_cast<float>(level);
}

void LoginManager1::RefusePurchase(float price) {
    // The wording says "more than" because both purchase paths refuse a balance that just equals
    // the price.
    UpdateMessage1("You need more than " + FormatGeneral(price) + " coins");
}

void LoginManager1::ChangeScene() {
    LoadScene(kBattleScene);
}

// Redraws the lobby ship from the profile alone, not from the dropdown or the last preview.
void LoginManager1::ChangeSpaceship() {
    for (auto& row : displays)
        for (Handle<GameObject>& display : row) Show(display, false);
    ProfileStore& profile = runtime().profile();
    if (profile.GetFloat(ProfileKeys::kShipLevel) == 0.0f) {
        profile.SetFloat(ProfileKeys::kShipType, 0.0f);
        profile.SetFloat(ProfileKeys::kShipLevel, 1.0f);
    }
    const float t = profile.GetFloat(ProfileKeys::kShipType);
    const float L = profile.GetFloat(ProfileKeys::kShipLevel);
    SetText(SpacehipLVL, FormatGeneral(L));
    if (SpaceshipDetails) SetText(SpaceshipDetailsS, SpaceshipDetails->text);
    const int k = ShipLevelIndex(L);
    // The stored type is compared as a float without rounding, so a value that equals no type
    // number leaves the displays hidden.
    for (int type = 0; type < kShipTypeCount; ++type)
        if (t == static_cast<float>(type) && k >= 0)
            Show(displays[static_cast<std::size_t>(type)][static_cast<std::size_t>(k)], true);
}

void LoginManager1::UpdateMessage1(const std::string& message) {
    SetText(messageText, message);
}

// An empty stored text keeps the copy already held, so a lookup does not lose the default.
// CheckBuying and BuyNowPressed call this first to work on what the profile holds now.
void LoginManager1::RefreshOwnershipCopy() {
    std::string stored = runtime().profile().GetString(ProfileKeys::kShipOwnership);
    if (!stored.empty()) AllShipBuyCheckerD = std::move(stored);
}

// Looks the variant up in the ownership text and sets the Buy and Select buttons to match. False
// means only that the text could not be read, and callers then stop before they store or save
// anything.
bool LoginManager1::CheckBuying(int theLVL, int theType) {
    RefreshOwnershipCopy();
    const OwnershipLookup found = LookUpOwnership(AllShipBuyCheckerD, theLVL, theType);
    Log& log = runtime().log();
    for (const std::string& line : found.matchLines) log.Console(line);
    switch (found.outcome) {
        case OwnershipLookup::Outcome::Unreadable:
            log.Error("[LoginManager1] The ship ownership text cannot be read: the entry \"" +
                      found.badPiece + "\" is not three whole numbers");
            return false;
        case OwnershipLookup::Outcome::NoEntry:
            return true;
        case OwnershipLookup::Outcome::Found:
            break;
    }
    // Select and Buy are never usable together here: an owned variant can only be selected, any
    // other only bought.
    if (found.owned == 1) {
        SetUsable(Select, true);
        SetUsable(Buy, false);
        SetText(BuyText, "Already Purchased");
    } else {
        SetUsable(Buy, true);
        SetUsable(Select, false);
        // The price is built as text, the level followed by two zeros, so level 20 reads "2000
        // Coins".
        SetText(BuyText, "Buy Now \r\n" + std::to_string(theLVL) + "00 Coins");
    }
    // BuyNowPressed takes no arguments and buys the variant remembered here.
    TheSelectedType = theType;
    TheSelectedLVL = theLVL;
    return true;
}

void LoginManager1::BuyNowPressed() {
    ProfileStore& profile = runtime().profile();
    const float price = ShipPrice(TheSelectedLVL);
    const float coins = profile.GetFloat(ProfileKeys::kMoney);
    // At a price of 2000, 2000 coins are refused and 2001 are enough. The negated test also
    // refuses a balance that is not a number.
    if (!(coins > price)) {
        RefusePurchase(price);
        return;
    }
    // The new text is made before the coins are taken: a text from login without a usable
    // entry at the variant's position refuses the purchase whole.
    RefreshOwnershipCopy();
    std::string problem;
    std::optional<std::string> updated =
        MarkOwned(AllShipBuyCheckerD, TheSelectedType, TheSelectedLVL, problem);
    if (!updated) {
        runtime().log().Error(
            "[LoginManager1] Purchase of ship type " + std::to_string(TheSelectedType) + " level " +
            std::to_string(TheSelectedLVL) + " refused, no coins taken: " + problem);
        UpdateMessage1("This ship cannot be bought: your ship list is damaged");
        return;
    }
    profile.SetFloat(ProfileKeys::kMoney, coins - price);
    AllShipBuyCheckerD = *updated;
    // Stored before CheckBuying runs, because that call reloads its copy from the profile. With
    // the old text still there, the ship would show as unowned and Buy would stay usable.
    profile.SetString(ProfileKeys::kShipOwnership, AllShipBuyCheckerD);
    runtime().log().Console(AllShipBuyCheckerD + "Saved to prefs");
    if (!CheckBuying(TheSelectedLVL, TheSelectedType)) return;
    StartSave();
}

// Serves the seven upgrade tracks, which differ only in their profile key. At level 2 the price is
// 40, so a pilot with 41 coins ends with 1 coin and level 3.
void LoginManager1::BuyUpgrade(std::string_view key) {
    ProfileStore& profile = runtime().profile();
    const float coins = profile.GetFloat(ProfileKeys::kMoney);
    const float n = profile.GetFloat(key);
    const float price = UpgradePrice(n);
    if (!(coins > price)) {
        RefusePurchase(price);
        return;
    }
    profile.SetFloat(ProfileKeys::kMoney, coins - price);
    profile.SetFloat(key, n + 1.0f);
    StartSave();
}

void LoginManager1::AddDAMAGELVL() {
    BuyUpgrade(ProfileKeys::kDamageLevel);
}
void LoginManager1::AddLASERLVL() {
    BuyUpgrade(ProfileKeys::kLaserLevel);
}
void LoginManager1::AddMAXHPLVL() {
    BuyUpgrade(ProfileKeys::kMaxHealthLevel);
}
void LoginManager1::LASERSPEEDLVL() {
    BuyUpgrade(ProfileKeys::kLaserSpeedLevel);
}
void LoginManager1::SPEEDLVL() {
    BuyUpgrade(ProfileKeys::kSpeedLevel);
}
void LoginManager1::ENERGYLVL() {
    BuyUpgrade(ProfileKeys::kEnergyLevel);
}
void LoginManager1::RELODINGLVL() {
    BuyUpgrade(ProfileKeys::kReloadLevel);
}

void LoginManager1::RefreshUpgradeTexts() {
    ProfileStore& profile = runtime().profile();
    // The rows hold references to this object's text handles, which is sound because the table
    // lives only for this call. Each row must pair a key with the level and price texts of the
    // same track.
    const struct {
        std::string_view key;
        const Handle<Text>& level;
        const Handle<Text>& price;
    } tracks[] = {
        {ProfileKeys::kDamageLevel, DAMAGELVLt, DAMAGELVLcoin},
        {ProfileKeys::kMaxHealthLevel, MAXHPLVLt, MAXHPLVLc},
        {ProfileKeys::kLaserSpeedLevel, LASERSPEEDLVLt, LASERSPEEDLVLc},
        {ProfileKeys::kSpeedLevel, SPEEDLVLt, SPEEDLVLc},
        {ProfileKeys::kEnergyLevel, ENERGYLVLt, ENERGYLVLc},
        {ProfileKeys::kReloadLevel, RELODINGLVLt, RELODINGLVLc},
        {ProfileKeys::kLaserLevel, LASERLVLt, LASERLVLc},
    };
    for (const auto& track : tracks) {
        const float n = profile.GetFloat(track.key);
        SetText(track.level, FormatGeneral(n));
        SetText(track.price, FormatGeneral(UpgradePrice(n)));
    }
}

// Purchases and upgrades call this after writing both the coins and the new item to the profile,
// so the two changes are in place together when the save starts.
void LoginManager1::StartSave() {
    StartRoutine(SaveData(*this, CheckVersionURL, SaveOwner::Hangar));
}

void LoginManager1::Speak(const std::string& text) {
    StartRoutine(SaveCurrentText(*this, MSGURL, text));
}

AudioSource* LoginManager1::VoiceSource() {
    return audioSource.Get();
}

void LoginManager1::gotoESC() {
    // The settings menu handles its own opening and closing when there is one; without it the ESC
    // view is switched directly, as Update and backfromESC do.
    if (menu)
        menu->gotoESC();
    else
        Show(ESC, true);
}

void LoginManager1::backfromESC() {
    if (menu)
        menu->backfromESC();
    else
        Show(ESC, false);
}

void LoginManager1::ExitGame() {
    runtime().Quit();
}

}  // namespace orv
