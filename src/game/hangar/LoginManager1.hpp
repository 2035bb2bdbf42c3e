#pragma once
// The hangar: a lobby with the chosen ship on its stand, its level and details and the way
// into the battle; a ship selection with a type dropdown, six level buttons, a preview and
// Buy / Select; the coins; seven upgrade tracks; spoken welcome; the settings menu. Choices
// go to the profile at once, and purchases and selections start a progress save.
#include <array>
#include <string>
#include <string_view>

#include "core/ShipVariant.hpp"
#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "game/account/BackendOwner.hpp"

namespace orv {

class AudioSource;
class Button;
class Dropdown;
class GameObject;
class GuestRegistration;
class SettingsMenu;
class Text;

class LoginManager1 final : public Component, public BackendOwner {
public:
    using VariantObjects =
        std::array<std::array<Handle<GameObject>, kShipLevels.size()>, kShipTypeCount>;

    // Views.
    Handle<GameObject> Lobby, Skills, LetsGoButton;
    Handle<GameObject> SpaceshipSelection;
    Handle<GameObject> ESC;
    Handle<Dropdown> dropdown;
    int SelectedSpaceshipType = 0;
    /// The selection previews `Serenity1` ... `Yamato100`, by type and level index.
    VariantObjects previews;
    /// The lobby displays `SSerenity1` ... `SYamato100`, by type and level index.
    VariantObjects displays;
    Handle<Text> SpaceshipDetails, SpaceshipDetailsS, SpacehipLVL;
    Handle<Text> moneyText, moneyText2;
    Handle<Text> messageText;
    /// The progress save endpoint (empty: BackendBaseUrl plus its path at start).
    std::string CheckVersionURL;
    /// The text-to-speech endpoint, fixed at start from BackendBaseUrl.
    std::string MSGURL;
    /// Voice source of spoken messages.
    Handle<AudioSource> audioSource;
    /// The screen's settings menu (its ESC panel, sliders, dropdown and music player).
    Handle<SettingsMenu> menu;
    /// A guest's registration view; Escape closes it before it opens the menu.
    Handle<GuestRegistration> registration;

    // Ownership and purchase.
    std::string AllShipBuyCheckerD;
    int TheSelectedType = 0;
    int TheSelectedLVL = 0;
    Handle<Button> Buy, Select;
    Handle<Text> BuyText;
    /// The six level buttons of the selection, by level index; the one on show is marked.
    std::array<Handle<Button>, kShipLevels.size()> levelButtons;

    // Upgrade track texts (level and price).
    Handle<Text> DAMAGELVLt, DAMAGELVLcoin;
    Handle<Text> MAXHPLVLt, MAXHPLVLc;
    Handle<Text> LASERSPEEDLVLt, LASERSPEEDLVLc;
    Handle<Text> SPEEDLVLt, SPEEDLVLc;
    Handle<Text> ENERGYLVLt, ENERGYLVLc;
    Handle<Text> RELODINGLVLt, RELODINGLVLc;
    /// The laser track's level and price, shown like the others.
    Handle<Text> LASERLVLt, LASERLVLc;

    LoginManager1();
    void Start() override;
    void Update(float dt) override;

    /// The type dropdown's listener.
    void DropdownValueChanged(int value);
    void LVL1Pressed();
    void LVL20Pressed();
    void LVL40Pressed();
    void LVL60Pressed();
    void LVL80Pressed();
    void LVL100Pressed();
    /// The Select button: back to the lobby with the chosen ship, and a save.
    void SelectedSpaceship();
    void GoToSpaceshipSelection();
    /// The selection's Back button: the lobby again with the ship chosen before the selection
    /// opened, nothing bought and nothing saved.
    void BackToLobby();
    /// Loads the battle.
    void ChangeScene();
    /// Shows the profile's ship in the lobby.
    void ChangeSpaceship();
    void UpdateMessage1(const std::string& message);

    /// Sets Buy, Select and the Buy label for the variant. False when the ownership text
    /// cannot be read (logged); the caller then goes no further.
    bool CheckBuying(int theLVL, int theType);
    /// The Buy button: buys (TheSelectedType, TheSelectedLVL) when the coins are more than
    /// its price.
    void BuyNowPressed();

    // Upgrade purchases, one per track.
    void AddDAMAGELVL();
    void AddLASERLVL();
    void AddMAXHPLVL();
    void LASERSPEEDLVL();
    void SPEEDLVL();
    void ENERGYLVL();
    void RELODINGLVL();

    // Settings menu (run on `menu`).
    void gotoESC();
    void backfromESC();
    void ExitGame();

    // BackendOwner.
    Component& routineOwner() override { return *this; }
    void UpdateMessage(const std::string& text) override { UpdateMessage1(text); }
    void Speak(const std::string& text) override;
    AudioSource* VoiceSource() override;

private:
    void LevelPressed(int level);
    void RefreshOwnershipCopy();
    void BuyUpgrade(std::string_view key);
    void RefreshUpgradeTexts();
    void StartSave();
    /// Says what a purchase at `price` needs when the coins are not more than it.
    void RefusePurchase(float price);
    void MarkLevel(int level);

    // The choice when the selection opened, which BackToLobby restores.
    float choiceType_ = 0.0f, choiceLevel_ = 1.0f;
    std::string choiceDetails_;
};

}  // namespace orv
