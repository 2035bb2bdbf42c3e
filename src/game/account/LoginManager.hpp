#pragma once
// The first screen: an intro film, login with e-mail and password, registration, guest
// play, remember-me, the client version and the backend's verdict on it, and the settings
// menu. It resets the profile every time it starts and loads the hangar after an accepted
// login or a guest's choice.
#include <string>

#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "game/account/BackendOwner.hpp"

namespace orv {

class AudioSource;
class GameObject;
class InputField;
class SettingsMenu;
class Text;
class Toggle;
class VideoPlayer;

class LoginManager final : public Component, public BackendOwner {
public:
    Handle<Text> messageText;
    Handle<Text> versionText;
    Handle<InputField> emailInput, passwordInput;
    Handle<InputField> RemailInput, RpasswordInput, confirmpasswordInput, playerNameInput,
        dateOfBirthInput;
    Handle<GameObject> loginPage, registyPage;
    Handle<GameObject> video;
    Handle<VideoPlayer> videoPlayer;
    Handle<AudioSource> BGmusic;
    bool isPlaying = false;
    Handle<Toggle> saveCredentialsToggle;
    Handle<GameObject> ESC;
    /// The screen's settings menu (its ESC panel, sliders, dropdown and music player).
    Handle<SettingsMenu> menu;
    /// Voice source of spoken messages.
    Handle<AudioSource> audioSource;
    /// On the registration page: carry the last guest's progress into the new account. Shown
    /// only while there is uncarried guest progress on this device; `keepGuestText` tells
    /// what goes with it.
    Handle<Toggle> keepGuestToggle;
    Handle<Text> keepGuestText;
    /// Refusals beside the fields of the login page and of the registration page.
    FieldNotes loginNotes, registerNotes;
    /// Endpoint URLs; empty ones take BackendBaseUrl plus their path at start.
    std::string authenticateUrl, CreateNewUser, CheckVersionURL, MSGURL;

    void Start() override;
    void Update(float dt) override;

    void OnLoginButtonClick();
    /// Validates, then starts the login request.
    void Authenticate(const std::string& email, const std::string& password);
    void OnRegistyButtonClick();
    /// Validates, then starts the registration request.
    void Registery(const std::string& email, const std::string& password,
                   const std::string& confirmpassword, const std::string& playername,
                   const std::string& dateofbirth);
    /// A guest name, guest coins and the default ship, then the hangar.
    void LoginAsGuest();
    void GoToRegisty();
    void GoToLogin();
    /// Ends the intro: hides the film and stops its player.
    void RemoveVideo();
    /// The remember-me toggle's handler.
    void SaveCredentials();
    /// Loads the scene of build index 3.
    void ChangeScene();
    void DisplayCurrentVersion();

    // BackendOwner.
    Component& routineOwner() override { return *this; }
    void UpdateMessage(const std::string& message) override;
    void Speak(const std::string& text) override;
    void ShowLoginPage() override { GoToLogin(); }
    /// Registration refusals (the only form refusals the routines report).
    void ShowFieldNote(AccountField field, const std::string& text) override;
    void ClearFieldNotes() override;
    /// With the kept guest progress to carry: signs in to the new account at once.
    bool SignInAfterRegistration(const std::string& email, const std::string& password,
                                 const std::string& playername) override;
    std::string EmailFieldText() override;
    std::string PasswordFieldText() override;
    AudioSource* VoiceSource() override;

    // Settings menu (run on `menu`).
    void gotoESC();
    void backfromESC();
    void ExitGame();

private:
    void ResetProfile();
    void FillRememberedLogin();
    void ShowGuestOffer();
    bool VideoShown() const;
};

}  // namespace orv
